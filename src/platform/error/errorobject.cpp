#include "platform/error/errorobject.h"

#include <utility>

namespace plat {

ErrorObject ERROR() { return ErrorObject{}; }

Break::Break(Value value) : payload_(std::move(value)) {}
Break::Break(ErrorObject error) : payload_(std::move(error)) {}

Value Break::value() const {
    const Value* v = std::get_if<Value>(&payload_);
    return v ? *v : Value();
}

const char* Break::what() const noexcept {
    if (const ErrorObject* e = error()) return e->description.c_str();
    return "BREAK ohne Fehlerobjekt";
}

void BREAK(Value value) { throw Break(std::move(value)); }
void BREAK(ErrorObject error) { throw Break(std::move(error)); }

}  // namespace plat
