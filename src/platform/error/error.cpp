/*
 * Keeps one process-wide handler under a mutex and turns its answer into a return or a
 * RuntimeError. ScopedErrorHandler and IgnoredErrors swap their own handler in, and restore the
 * previous one in their destructors, so nested scopes must end in reverse order.
 */
#include "platform/error/error.h"

#include <cerrno>
#include <mutex>

namespace plat {
namespace {

std::mutex gMutex;
ErrorHandler gHandler;

}  // namespace

RuntimeError::RuntimeError(ErrorInfo info)
    : std::runtime_error(describe(info)), info_(std::move(info)) {}

bool diskFull(int osCode) { return osCode == ENOSPC || osCode == EDQUOT || osCode == EFBIG; }

std::string diskFullText(std::string_view file, std::string_view unchanged) {
    std::string text = "Die Datei  [ " + std::string(file) +
                       " ]  konnte nicht geschrieben werden:\nder Datenträger ist voll.";
    if (!unchanged.empty()) text += "\n\n" + std::string(unchanged);
    return text;
}

ErrorAction raiseError(const ErrorInfo& given) {
    ErrorInfo info = given;
    // Replaced before the handler sees it; osCode keeps the system's code.
    if (diskFull(info.osCode)) info.description = kDiskFull;
    ErrorHandler handler;
    {
        std::lock_guard lock(gMutex);
        // Copied under the lock and called outside it, so a handler may call setErrorHandler
        // without deadlocking.
        handler = gHandler;
    }
    if (handler) {
        const ErrorAction action = handler(info);
        // An answer the info does not allow counts as no answer.
        if ((action == ErrorAction::Retry && info.canRetry) ||
            (action == ErrorAction::Ignore && info.canIgnore)) {
            return action;
        }
    }
    throw RuntimeError(info);
}

void raiseFatal(const ErrorInfo& info) {
    raiseError(info);
    // Reached when the handler returned Retry or Ignore; the failure still ends here.
    throw RuntimeError(info);
}

ErrorHandler setErrorHandler(ErrorHandler handler) {
    std::lock_guard lock(gMutex);
    std::swap(gHandler, handler);
    return handler;
}

IgnoredErrors::IgnoredErrors(std::function<bool(const ErrorInfo&)> pass) : pass_(std::move(pass)) {
    // Reads pass_, seen_ and previous_ through this at call time; previous_ is stored once
    // setErrorHandler returns.
    previous_ = setErrorHandler([this](const ErrorInfo& info) {
        if (info.canIgnore && pass_(info)) {
            seen_ = true;
            return ErrorAction::Ignore;
        }
        if (previous_) return previous_(info);
        throw RuntimeError(info);
    });
}

IgnoredErrors::~IgnoredErrors() { setErrorHandler(std::move(previous_)); }

std::string describe(const ErrorInfo& info) {
    // Example: "BASE", genCode 1, description "x", osCode 2, with no filename and no operation,
    // gives "BASE/1 x [OS 2]".
    std::string s = info.subsystem + "/" + std::to_string(info.genCode) + " " + info.description;
    if (!info.filename.empty()) s += ": " + info.filename;
    if (!info.operation.empty()) s += " (" + info.operation + ")";
    if (info.osCode != 0) s += " [OS " + std::to_string(info.osCode) + "]";
    return s;
}

}  // namespace plat
