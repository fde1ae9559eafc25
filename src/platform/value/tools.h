// tools: value functions beyond the runtime's own that the program uses (the empty value of a
// type).
#pragma once

#include "platform/value/value.h"

namespace plat {

// The empty value of v's own type: a text of as many blanks, 0, the empty date, false; NIL stays
// NIL.
Value BLANK(const Value& v);

}  // namespace plat
