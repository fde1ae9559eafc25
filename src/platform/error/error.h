// error: the runtime's default error handling, non-window half.
//
// Stands in for the runtime's error objects and its default error handler. Every runtime failure
// (a damaged table, a file that cannot be written, a bad settings file) goes through raiseError()
// at the place of the failure. The installed handler decides:
//  - Retry:  the caller repeats the failed operation (only when info.canRetry);
//  - Ignore: the caller gives up the operation and returns its failure value (only when
//            info.canIgnore);
//  - anything else does not return: the handler throws RuntimeError (the default, used by tests
//    and before any window exists) or ends the program.
// The window half (the German message box, QRXERROR.LOG) installs its own handler at start-up.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

struct ErrorInfo {
    std::string subsystem;    // "BASE", "DBFNTX", "MEMVAR", ...
    int genCode = 0;          // the runtime's general error code
    int osCode = 0;           // errno, when the system reported one
    std::string description;  // German, for the user
    std::string filename;     // the file concerned, as the program named it
    std::string operation;    // what was being done ("DBUSEAREA", "_SYMLOAD", ...)
    // German, for the user: what stayed as it was when the operation failed ("Die Datei blieb
    // unverändert."); a layer that knows more about the operation may say it instead.
    std::string unchanged;
    bool canRetry = false;
    bool canIgnore = false;
};

// General error codes the program's own layers use.
namespace gencode {
inline constexpr int kArgument = 1;  // bad argument
inline constexpr int kOpen = 21;     // open error
inline constexpr int kCreate = 20;   // create error
inline constexpr int kRead = 23;     // read error
inline constexpr int kWrite = 24;    // write error
inline constexpr int kCorrupt = 32;  // damaged file: bad header, page or structure
inline constexpr int kLock = 40;     // lock or sharing conflict
// An index file that does not belong to its table: its key names a field the table lacks, or
// its key type or length is not what its expression yields on the table.
inline constexpr int kIndexMismatch = 36;
}  // namespace gencode

class RuntimeError : public std::runtime_error {
  public:
    explicit RuntimeError(ErrorInfo info);
    const ErrorInfo& info() const { return info_; }

  private:
    ErrorInfo info_;
};

enum class ErrorAction { Retry, Ignore };

using ErrorHandler = std::function<ErrorAction(const ErrorInfo&)>;

// True when the system's code says that a write found no room: the disk full (ENOSPC), the
// user's disk quota used up (EDQUOT), or the file size limit reached (EFBIG).
bool diskFull(int osCode);
inline constexpr const char* kDiskFull = "Datenträger voll";
// The German message for a write that found no room: which file could not be written, that the
// disk is full, and `unchanged` (what stayed as it was) when given. No error numbers.
std::string diskFullText(std::string_view file, std::string_view unchanged);

// Reports a failure through the installed handler. A write that found no room (diskFull) reaches
// the handler with the description kDiskFull, whatever the reporting layer called it; its code
// stays in osCode. Returns only Retry or Ignore, and only when
// the info allows it; otherwise the handler throws or ends the program.
ErrorAction raiseError(const ErrorInfo& info);

// Reports a failure that must end what is going on whatever the handler answers: after the
// handler it throws RuntimeError (a handler that lets a failure pass is not obeyed).
[[noreturn]] void raiseFatal(const ErrorInfo& info);

// Installs a handler; returns the previous one. An empty handler restores the default, which
// throws RuntimeError.
ErrorHandler setErrorHandler(ErrorHandler handler);

// Installs a handler for the life of the object and puts the previous one back at its end, also
// when an exception leaves the scope. Scopes nest like calls.
class ScopedErrorHandler {
  public:
    explicit ScopedErrorHandler(ErrorHandler handler)
        : previous_(setErrorHandler(std::move(handler))) {}
    ~ScopedErrorHandler() { setErrorHandler(std::move(previous_)); }
    ScopedErrorHandler(const ScopedErrorHandler&) = delete;
    ScopedErrorHandler& operator=(const ScopedErrorHandler&) = delete;

  private:
    ErrorHandler previous_;
};

// For the life of the object, answers Ignore to the failures `pass` selects (the caller reports
// them in its own words) and hands every other one to the handler installed before it.
class IgnoredErrors {
  public:
    explicit IgnoredErrors(std::function<bool(const ErrorInfo&)> pass);
    ~IgnoredErrors();
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

    // True once a failure was ignored.
    bool seen() const { return seen_; }

  private:
    std::function<bool(const ErrorInfo&)> pass_;
    ErrorHandler previous_;
    bool seen_ = false;
};

// One line for logs and messages: "DBFNTX/32 Datei beschädigt: KJOURN.DBF (DBUSEAREA)".
std::string describe(const ErrorInfo& info);

}  // namespace plat
