// errorobject: the runtime's error objects and its break to the innermost recovery.
//
// Stands in for the ERROR class function, BREAK / _BREAK and BEGIN SEQUENCE ... RECOVER USING.
// A break is a C++ exception (plat::Break) that carries either an error object or a plain value;
// a recovery block is a try/catch of plat::Break around the sequence:
//
//     try {
//         vok::CRTBOX(...);
//     } catch (const plat::Break& b) {
//         if (const plat::ErrorObject* e = b.error()) ...  // RECOVER USING oError
//     }
//
// Break is a std::exception: one that no recovery block takes reaches the guard of the main loop
// (or of Qt's dispatch), which reports its description through raiseError.
#pragma once

#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "platform/error/error.h"
#include "platform/value/value.h"

namespace plat {

struct ErrorObject {
    std::string subsystem = "BASE";
    int genCode = 0;
    int subCode = 0;
    int osCode = 0;
    int severity = 2;  // the runtime's ES_ERROR
    std::string description;
    std::string operation;
    std::string filename;
    // The arguments of the failed operation; a callback, which is no value, stands as NIL.
    std::vector<Value> args;
    bool canDefault = false;
    bool canRetry = false;
    bool canSubstitute = false;
};

// ERROR(): a fresh error object of subsystem "BASE" that allows nothing.
ErrorObject ERROR();

class Break : public std::exception {
  public:
    explicit Break(Value value);
    explicit Break(ErrorObject error);

    // The error object carried, or nullptr when the break carries a value.
    const ErrorObject* error() const { return std::get_if<ErrorObject>(&payload_); }
    // The value carried (NIL when it carries an error object).
    Value value() const;
    // The error's description, or a fixed text for a value.
    const char* what() const noexcept override;

  private:
    std::variant<Value, ErrorObject> payload_;
};

// The report for a C++ exception that is not a RuntimeError, caught where the program keeps
// exceptions out of its loops (subsystem "BASE"): the German description of a break or of a value
// of the wrong kind; for the library's own exceptions a German text of ours, never theirs (English,
// about its internals).
ErrorInfo exceptionInfo(const std::exception& e, std::string operation);

// BREAK(value) / _BREAK(error): leaves for the innermost recovery block.
[[noreturn]] void BREAK(Value value = Value());
[[noreturn]] void BREAK(ErrorObject error);

}  // namespace plat
