// The evaluation table ZEMART: its structure, ARTCREATE, and the rules by which it is opened.
//
// ZEMART.DBF lies in the data folder beside the back office's tables, with its index ZEMART.NTX
// on "(ART->ARTNR)"; it is always opened in work area 15, exclusively, under the alias ART.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "evaltable/workareas.h"
#include "platform/table/dbf.h"

namespace vok {

// The 20 fields in their order (record length 296 with the deletion flag).
const std::vector<plat::table::FieldSpec>& zemartStructure();

// Selects work area 15 and closes what is open there; creates cPath + "ZEMART.DBF" with the
// structure above when that file does not exist (an existing file is left as it is). Opens nothing
// and builds no index.
// REQUIRES: cPath ends with "\".
void ARTCREATE(std::string_view cPath);

// Who opens the table: the table opening closes area 15 first; the printer choice keeps a table
// already open there, whatever it is.
enum class ZemartOpener { Tables, Printer };

// What came of making sure the table is open.
enum class ZemartOpen {
    Opened,  // ZEMART is open in area 15 as ART, ZEMART.NTX its order 1
    InUse,   // another program (another VOK->ZEM on this data folder) holds it: area 15 is empty
};

// A damaged file of ours that the opening renamed before it made the file anew (OEM program
// paths; the cause in German, as the table engine gave it).
struct SetAside {
    std::string file;   // "C:\VOKDATEN\ZEMART.DBF"
    std::string aside;  // "C:\VOKDATEN\ZEMDEF01.DBF"
    std::string cause;
};

struct ZemartOpening {
    ZemartOpen state = ZemartOpen::Opened;
    std::vector<SetAside> setAside;  // what the user is to be told (setAsideText)
    bool operator==(ZemartOpen s) const { return state == s; }
};

// Makes sure ZEMART of the folder dpfad is open in area 15 as ART with ZEMART.NTX as order 1.
// A missing table is created (and an index left from an earlier table erased); for the table
// opening, a table whose structure is not the 20 fields above (the old layout without STEUER, or
// any other) is replaced by an empty one; a missing index is built. Ours, unlike the back office's:
// an index that does not match the table entry for entry is built again instead of being used.
// A file that is damaged (ZEMART.DBF that is no table or whose header does not add up,
// ZEMART.NTX that is no index) is renamed to the first free ZEMDEFnn.DBF / ZEMDEFnn.NTX in the
// same folder and made anew: an empty table (its old index erased), or the index built from
// the table; the result lists it for the caller to tell the user. A table that another program
// holds is not waited for and raises no error: the caller tells the user (inUseText). Other
// failures of the engine go through raiseError. REQUIRES: dpfad ends with "\". Leaves area 15
// selected.
ZemartOpening openEvaluationTable(std::string_view dpfad, ZemartOpener opener);

// The German message for the files an opening set aside (UTF-8); "" when there are none.
std::string setAsideText(const std::vector<SetAside>& setAside);
inline constexpr const char* kSetAsideTitle = "Beschädigte Datei ersetzt";

// True when a table has exactly the 20 fields above, in their order, types, widths and decimals.
bool zemartLayoutMatches(const plat::table::DbfFile& table);

// The German message for a ZEMART that another program holds (UTF-8). dpfad: OEM, with "\".
std::string inUseText(std::string_view dpfad);

// The run's completion mark. A run marks ZEMART of area 15 as being filled (the file ZEMART.RUN
// beside it, written safely) before it empties the table, and takes the mark away only after the
// completed table has been committed, or after a failed or cancelled run emptied it. A mark left
// over tells a table that no run completed (a kill or a power cut during the run).
// Failures go through raiseError. REQUIRES: ZEMART open in area 15.
void markRunStarted();
void markRunEnded();
// True when the table open in area 15 carries the mark; false when no table is open there.
bool evaluationIncomplete();
// The question before a table that no run completed goes out: "Trotzdem " + `action` + " ?".
std::string incompleteQuestion(std::string_view action);

}  // namespace vok
