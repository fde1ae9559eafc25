// Record copies and small look-ups on the selected work area.
//
// None of these opens or closes a table or shows a window. The writing ones take the record lock
// themselves and write nothing without it; they report nothing either way: a caller that must know
// takes the lock first (RECLOCK retries).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vok {

// Empties every field of the current record (each to the empty value of its type) under RLOCK.
// The lock stays held.
void BLANKREC();

// Goes to nTo and, under RLOCK, gives it the field values of nFrom. Ends on nTo with the lock
// held.
void COPYREC(std::uint32_t nFrom, std::uint32_t nTo);

// Under the record lock of xTo, gives the current record of xTo the field values of the current
// record of xFrom, field by field by name (no record is appended). Every lock of xTo is released
// and the caller's selected area is selected again, whether the copy happened or not. Areas are
// numbers or aliases. REQUIRES: every field name of xFrom exists in xTo (a missing one goes
// through the runtime's error handling).
void COPYDBREC(const plat::Value& xFrom, const plat::Value& xTo);

// The town (field ORT, trailing blanks removed) of the first address whose postal code is cPlz,
// looked up in order 4 of the address table; "" when there is none. Order and position stay.
// REQUIRES: the address table is selected under the alias A1, its order 4 keyed on the postal
// code.
std::string PLZSEEK(std::string_view cPlz);

// Size of the selected table's file by the engine's figures: header, records and the end mark.
double DBFFILESIZE();

// Its argument, unchanged.
inline plat::Value TELREC(const plat::Value& x) { return x; }

}  // namespace vok
