#include "platform/error/error.h"

#include <exception>
#include <mutex>
#include <new>

namespace plat {
namespace {

std::mutex gMutex;
ErrorHandler gHandler;

}  // namespace

RuntimeError::RuntimeError(ErrorInfo info)
    : std::runtime_error(describe(info)), info_(std::move(info)) {}

ErrorAction raiseError(const ErrorInfo& info) {
    ErrorHandler handler;
    {
        std::lock_guard lock(gMutex);
        handler = gHandler;
    }
    if (handler) {
        const ErrorAction action = handler(info);
        if ((action == ErrorAction::Retry && info.canRetry) ||
            (action == ErrorAction::Ignore && info.canIgnore)) {
            return action;
        }
    }
    throw RuntimeError(info);
}

ErrorHandler setErrorHandler(ErrorHandler handler) {
    std::lock_guard lock(gMutex);
    std::swap(gHandler, handler);
    return handler;
}

std::string describe(const ErrorInfo& info) {
    std::string s = info.subsystem + "/" + std::to_string(info.genCode) + " " + info.description;
    if (!info.filename.empty()) s += ": " + info.filename;
    if (!info.operation.empty()) s += " (" + info.operation + ")";
    if (info.osCode != 0) s += " [OS " + std::to_string(info.osCode) + "]";
    return s;
}

ErrorInfo exceptionInfo(const std::exception& e, std::string operation) {
    ErrorInfo info;
    info.subsystem = "BASE";
    info.operation = std::move(operation);
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        info.genCode = 5;
        info.description = "Nicht genug Arbeitsspeicher";
    } else {
        info.description = "Interner Programmfehler";
    }
    return info;
}

}  // namespace plat
