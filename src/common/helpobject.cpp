/*
 * Keeps the help object in a file-local pointer made on first use, taking the focus before and
 * setting it again after.
 */
#include "common/helpobject.h"

#include <memory>

#include "platform/gui/events.h"

namespace vok {
namespace {
std::unique_ptr<plat::HelpObject> gHelp;
}  // namespace

plat::HelpObject* HELPOBJECT() {
    plat::Window* focus = plat::SETAPPFOCUS();
    if (!gHelp) gHelp = std::make_unique<plat::HelpObject>(kHelpFile, kHelpStartTopic);
    // Only when a window had the focus.
    if (focus) plat::SETAPPFOCUS(focus);
    return gHelp.get();
}

plat::HelpLabel helpLabel(const char* topic) { return plat::HelpLabel{HELPOBJECT(), topic}; }

}  // namespace vok
