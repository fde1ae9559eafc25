/*
 * Carries either an error object or a value in a Break exception, and maps any caught
 * std::exception to an ErrorInfo for raiseError.
 */
#include "platform/error/errorobject.h"

#include <new>
#include <utility>

namespace plat {

ErrorObject ERROR() { return ErrorObject{}; }

Break::Break(Value value) : payload_(std::move(value)) {}
Break::Break(ErrorObject error) : payload_(std::move(error)) {}

Value Break::value() const {
    const Value* v = std::get_if<Value>(&payload_);
    // A break that carries an error object gives NIL.
    return v ? *v : Value();
}

const char* Break::what() const noexcept {
    if (const ErrorObject* e = error()) return e->description.c_str();
    return "BREAK ohne Fehlerobjekt";
}

void BREAK(Value value) { throw Break(std::move(value)); }
void BREAK(ErrorObject error) { throw Break(std::move(error)); }

ErrorInfo exceptionInfo(const std::exception& e, std::string operation) {
    ErrorInfo info;
    info.subsystem = "BASE";
    info.operation = std::move(operation);
    // A Break keeps its own what(). A value break therefore gets the fixed text with subsystem
    // "BASE" and genCode 0.
    if (const auto* b = dynamic_cast<const Break*>(&e)) {
        if (const ErrorObject* o = b->error()) {
            info.subsystem = o->subsystem;
            info.genCode = o->genCode;
            info.osCode = o->osCode;
            info.filename = o->filename;
        }
        info.description = b->what();
    } else if (dynamic_cast<const KindError*>(&e) != nullptr) {
        info.genCode = gencode::kArgument;
        // A KindError's own message is used as the description.
        info.description = e.what();
    } else if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        info.genCode = 5;
        info.description = "Nicht genug Arbeitsspeicher";
    } else {
        // For any other exception, its what() is not used.
        info.description = "Interner Programmfehler";
    }
    return info;
}

}  // namespace plat
