// errorbox: the runtime's default error handler, window half.
//
// Every runtime failure that the program does not trap reaches this handler through raiseError
// (error.h), at the place of the failure and from whatever dialog loop is running. It shows a
// German modal box with subsystem, code, description, file, operation, thread and call chain and
// the buttons the error allows: "Wiederholen" (Retry), "Ignorieren" (Ignore), always
// "Abbrechen". Abbrechen writes the error log QRXERROR.LOG into the working folder (replaced
// whole) and asks whether to end the program: Yes ends it (endProgram, exit code 1), No throws
// RuntimeError, which abandons the failed operation up to the loop that catches it (the main
// loop does). A write that found no room (diskFull) gets a plain German box instead, titled
// "Datenträger voll": the file, that the disk is full and what stayed as it was; Abbrechen then
// writes the log and throws RuntimeError without asking. Outside the GUI thread no box is shown:
// the log is written and RuntimeError thrown.
#pragma once

#include <string>

#include "platform/error/error.h"

namespace plat {

inline constexpr const char* kErrorLogName = "QRXERROR.LOG";

// Installs the handler (plat::setErrorHandler). REQUIRES: initGui() has run.
void installErrorBox();

// The handler itself.
ErrorAction errorBox(const ErrorInfo& info);

// The report: the box's text and the log's body.
std::string errorReport(const ErrorInfo& info, int thread, const std::vector<std::string>& chain);

// Writes the log for info into the working folder; false when it could not be written.
bool writeErrorLog(const ErrorInfo& info);

}  // namespace plat
