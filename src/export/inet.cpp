#include "export/inet.h"

#include <string>

#include "export/mailto.h"
#include "platform/error/callchain.h"
#include "platform/gui/events.h"
#include "platform/gui/msgbox.h"
#include "platform/shell/shell.h"
#include "settings/settings.h"

namespace vok {

namespace {

// How long an opener that fails at once (no mail program set up) is waited for, in hundredths.
constexpr int kEarlyFailureWait = 150;
constexpr int kPollStep = 5;

void tell(plat::Window* owner, const std::string& text) {
    plat::CONFIRMBOX(owner, text, kMailBoxTitle, plat::MB_OK,
                     plat::MB_ICONEXCLAMATION | plat::MB_SETFOREGROUND);
}

}  // namespace

void INET(plat::Window* owner) {
    plat::CallScope call("INET");
    const std::string address = settings::trimmed(settings::Text::IntakeAddress);
    if (!mailAddressAllowed(address)) {
        tell(owner, mailAddressRefusedText(address));
        return;
    }
    plat::Process opener = plat::Process::start(mailCommand(address));
    switch (opener.status()) {
        case plat::StartStatus::NotFound:
            tell(owner, mailOpenerMissingText());
            return;
        case plat::StartStatus::Failed:
            tell(owner, mailStartFailedText(opener.error()));
            return;
        case plat::StartStatus::Started:
            break;
    }
    // xdg-open ends at once with an error when no mail program is set up; one that runs on is
    // the mail program's business and is left to it.
    for (int waited = 0; waited < kEarlyFailureWait; waited += kPollStep) {
        if (const std::optional<int> code = opener.poll()) {
            if (*code != 0) tell(owner, mailOpenerFailedText(*code));
            return;
        }
        plat::SLEEP(kPollStep);
    }
}

}  // namespace vok
