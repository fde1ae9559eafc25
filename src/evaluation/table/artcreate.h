// The evaluation table ZEMART: its structure, ARTCREATE, and the rules by which it is opened.
//
// ZEMART.DBF lies in the data folder beside the back office's tables, with its index ZEMART.NTX
// on "(ART->ARTNR)"; it is always opened in work area 15, exclusively, under the alias ART.
#pragma once

#include <string_view>
#include <vector>

#include "evaluation/table/workareas.h"
#include "platform/table/dbf.h"

namespace vok {

// The 20 fields in their order (record length 296 with the deletion flag).
const std::vector<plat::table::FieldSpec>& zemartStructure();

// Selects work area 15 and closes what is open there; creates cPath + "ZEMART.DBF" with the
// structure above when that file does not exist (an existing file is left as it is). Opens nothing
// and builds no index.
// REQUIRES: cPath ends with "\".
void ARTCREATE(std::string_view cPath);

// Who opens the table: the table opening closes area 15 first and replaces a table of the old
// layout (no STEUER); the printer choice keeps a table already open there, whatever it is.
enum class ZemartOpener { Tables, Printer };

// Makes sure ZEMART of the folder dpfad is open in area 15 as ART with ZEMART.NTX as order 1.
// A missing table is created (and an index left from an earlier table erased); a missing index is
// built. Ours, unlike the back office's: an index that is damaged, or does not match the table
// entry for entry, is built again instead of being used.
// A table that another program keeps us from goes through raiseError (Retry opens again).
// REQUIRES: dpfad ends with "\". Leaves area 15 selected.
void openEvaluationTable(std::string_view dpfad, ZemartOpener opener);

}  // namespace vok
