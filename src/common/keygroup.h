// Positioning inside a key group of the selected work area's controlling order.
//
// A record belongs to the group of xKey when its key equals xKey the way the runtime compares
// with exact comparison off: a text key matches when it begins with xKey (so "" matches every
// record), keys of other types must be equal and a key of another type never matches. In an
// ordered index the records of a group are consecutive.
// REQUIRES: a table in the selected area with a controlling order.
#pragma once

#include <cstdint>

#include "platform/value/value.h"

namespace vok {

// True when the current record's key matches xKey (see above).
bool keyMatches(const plat::Value& xKey);

// Soft-less seek of xKey: the group's first record, or end of file when there is none.
// Always true.
bool TOPINDEX(const plat::Value& xKey);

// On the group's last record. An empty xKey goes to the order's last record and gives false;
// otherwise xKey comes back (also when no record has it: the table is then at its end).
plat::Value BOTTOMINDEX(const plat::Value& xKey);

// Moves up to nSkip records (negative: backwards) without leaving the group and returns how many
// it moved (0 .. nSkip, or 0 down to nSkip). From a record outside the group, or with nSkip
// between -1 and 1, nothing moves and 0 comes back.
std::int64_t SKIPINDEX(const plat::Value& xKey, std::int64_t nSkip);

}  // namespace vok
