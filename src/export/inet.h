// INET: hands the institute's intake address to the desktop's mail program.
#pragma once

namespace plat {
class Window;
}

namespace vok {

// Starts the desktop's opener ("xdg-open") with "mailto:" + the intake address of the settings
// (trimmed), as one argument and without a shell: the mail program opens a new message to that
// address, nothing else is passed. An address holding a character that an e-mail address may
// not hold starts nothing; that, a missing opener, a failed start and an opener that gives up at
// once are each told in a message box. Returns when the opener runs (it is not waited for beyond
// a short moment in which an early failure is caught). The boxes belong to owner, the window that
// asked (nullptr: the application window).
// REQUIRES: the settings are declared; GUI thread.
void INET(plat::Window* owner);

}  // namespace vok
