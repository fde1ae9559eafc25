/*
 * Maps each shared window variable to its memory-variable name and reads or writes the object
 * stored under that name. When nothing is stored, the readers return fixed defaults or nullptr.
 * The frame calls declare first, then the publish calls fill the variables that declare created.
 */
#include "common/windowvars.h"

#include "platform/gui/controls.h"
#include "platform/memvar/memvar.h"

namespace vok::windowvars {

namespace {
constexpr const char* kMainDialog = "maindlg";
constexpr const char* kMainPos = "aSySpos";
constexpr const char* kMainSize = "aSySize";
// In the order of the Panel enum, because panelName indexes this array by the enum's value.
constexpr const char* kPanels[] = {"oPfad", "oxb1", "oxb2", "oMsg1", "oMsg2", "oMsg3"};

const char* panelName(Panel which) { return kPanels[static_cast<int>(which)]; }
}  // namespace

plat::Dialog* mainDialog() { return plat::memvarObject<plat::Dialog>(kMainDialog); }

plat::Pos mainPos() {
    if (auto* p = plat::memvarObject<plat::Pos>(kMainPos)) return *p;
    return {0, 0};
}

plat::Size mainSize() {
    if (auto* s = plat::memvarObject<plat::Size>(kMainSize)) return *s;
    return {640, 480};
}

// nullptr when no object is stored under the panel's name.
plat::Static* panel(Panel which) { return plat::memvarObject<plat::Static>(panelName(which)); }

void declare() {
    for (const char* name : {kMainDialog, kMainPos, kMainSize}) plat::declarePublic(name);
    for (const char* name : kPanels) plat::declarePublic(name);
}

void publishMainDialog(plat::Dialog* dialog) { plat::memvarAssignObject(kMainDialog, dialog); }

void publishPlacement(plat::Pos* pos, plat::Size* size) {
    plat::memvarAssignObject(kMainPos, pos);
    plat::memvarAssignObject(kMainSize, size);
}

void publishPanel(Panel which, plat::Static* panel) {
    plat::memvarAssignObject(panelName(which), panel);
}

}  // namespace vok::windowvars
