/*
 * Maps a value to the empty value of its own kind; a text keeps its byte length as blanks, so a
 * padded field keeps its width.
 */
#include "platform/value/tools.h"

#include <string>

namespace plat {

Value BLANK(const Value& v) {
    switch (v.kind()) {
        case Kind::Text:
            return std::string(v.text().size(), ' ');
        case Kind::Number:
            return 0.0;
        case Kind::Date:
            return Date();
        case Kind::Logical:
            return false;
        case Kind::Nil:
            break;
    }
    return Value();
}

}  // namespace plat
