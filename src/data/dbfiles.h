// Opening the tables: DBFILES and OPENFILES.
//
// DBFILES is the one place that opens the back office's tables (shared, never written) and the
// usual place that opens the evaluation table, under a small progress dialog. The tables stay in
// their work areas for the evaluation window, the run, the export and the printout until the next
// DBFILES, which closes everything but the branch registry (area 10) first.
//
//   area alias table                      index file          local key (LocalIndexes)
//   7    HJ    HJOURN (with MainJournal)  HJOURN.NTX          DTOS(HJ->KDAT)
//   6    F1    KJOURN                     KDAT.NTX            DTOS(F1->KDAT)
//   3    C1    RECHDAT                    RDDAT.NTX           DTOS(C1->DATUM)
//   17   L1    LIEFER (when present)      LDAT.NTX            DTOS(L1->DATUM)
//   4    D1    ZLAGER/MLAGER (present)    ZLAGER/MLAGER.NTX   ARTNUM
//   15   ART   ZEMART (exclusive)         ZEMART.NTX          -
#pragma once

#include <string>
#include <string_view>

#include "evaltable/workareas.h"

namespace plat {
class Static;
class Window;
}  // namespace plat

namespace vok {

class PROGRESSBAR;

// {{table caption, table file without extension, alias}, {index caption, index file without
// extension}}. Captions are UTF-8.
struct TableDescriptor {
    std::string caption;
    std::string file;
    std::string alias;
    std::string indexCaption;
    std::string indexFile;
};

// Opens the evaluation table of cPath, and with lJournals the back office's journals and store
// table too. cPath: the data folder (OEM, trailing blanks and a missing "\" are taken care of).
// lCentral: ZLAGER instead of MLAGER as the store table.
// Returns true only with lJournals, when F1 and C1 opened with their indexes, and L1 too when
// LIEFER.DBF exists, and ZEMART opened: when another program (another VOK->ZEM on the same data
// folder) holds ZEMART, a German box says so, area 15 stays empty and the result is false. A
// missing folder or journal runs the file-error dialog (IFFILE): a new folder chosen there ends
// this call with false (nothing more is opened from the old folder). REQUIRES: the settings are
// declared (MEMVARS); GUI thread.
bool DBFILES(bool lJournals, std::string_view cPath, bool lCentral = false);

// The progress dialog of one opening: the owner of its message boxes, the table line that names
// what is being opened, and the bar (which writes record numbers into the dialog's second line).
struct OpeningProgress {
    plat::Window* dialog = nullptr;
    plat::Static* text = nullptr;
    PROGRESSBAR* bar = nullptr;
};

// Opens one back-office table of the data folder dpfad, shared, in the selected work area with its
// index: the back office's from the data folder, or with Flag::LocalIndexes one built from cIdxKey
// into the program folder. False, after a message box owned by progress.dialog, when another
// program holds the table exclusively or the index file is missing or damaged (the table is then
// closed again). REQUIRES: dpfad ends with "\"; progress.text and progress.bar are set.
bool OPENFILES(std::string_view dpfad, const OpeningProgress& progress,
               const TableDescriptor& aFile, std::string_view cIdxKey);

}  // namespace vok
