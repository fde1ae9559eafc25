// Writing the export file from ZEMART, and what the export dialog decides and says around it.
//
// Qt-free: works on the table engine's work area ART and the drive map of the fs module. Texts
// for the user come back as UTF-8; paths and names go in as OEM, as the program holds them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "export/exportline.h"

namespace vok {

// Where the file goes, from the folder and name the user left in the dialog (OEM).
struct ExportTarget {
    std::string folder;   // the folder as used: "A:" for anything on drive A: or B:
    std::string path;     // folder + "\" + name
    bool floppy = false;  // drive A: or B:: tested with DISKREADYW before writing
};

// The folder and name are trimmed on the right. A folder on drive A: or B: is cut to its drive
// ("A:\EXPORT" -> "A:"), so the file goes to the drive's root. Only those two letters count as
// the old floppy drives; any other folder (a host path "/..." too) is taken as it stands.
ExportTarget exportTarget(std::string_view artpf, std::string_view arttx);

// The dialog's title: " Auswertung  Output " + the record count in 6 places + " Sätze".
std::string exportTitle(long records);
// The status line before a write: the record count, or that there is nothing to write.
std::string exportCountText(long records);
// While a floppy drive is tested: "Daten-Output nach A:\  ... ".
std::string exportDriveText(const ExportTarget& target);
// The message box when a floppy drive is not ready, and when a folder does not exist.
std::string driveNotReadyText(const ExportTarget& target);
std::string folderMissingText(const ExportTarget& target);
inline constexpr const char* kExportBoxTitle = "Datensicherung:";
// After a complete write: "Datei NAME im Laufwerk\Ordner  [FOLDER]  abgelegt !".
std::string exportDoneText(std::string_view arttx, const ExportTarget& target);
// The current time as "HH:MM:SS" (local time).
std::string currentTime();

struct ExportWrite {
    int error = 0;  // 0, or the errno that stopped the write (the file is then not there)
    // Why the table cannot be exported as it stands (German, UTF-8), "" when it can: a figure
    // or the company number that does not fit its columns. Nothing was written.
    std::string refused;
    long records = 0;  // record lines written
    bool written() const { return error == 0 && refused.empty(); }
};

// After a failed write: the name and the cause in German, for the status line.
std::string exportFailedText(std::string_view arttx, const ExportWrite& failed);
// After a write that found no room (plat::diskFull): the box's text, with the file's path, that
// the disk is full and that an older file of that name stayed as it was.
std::string exportDiskFullText(const ExportTarget& target);

// Why a record cannot go into the export (German, UTF-8): the article (number and name, OEM) and
// the column its figure does not fit.
std::string figureRefusal(std::string_view artnr, std::string_view artbe,
                          const ExportNumberColumn& column, double figure);

// Writes the export file to hostPath under a temporary name, renamed over hostPath only when it
// is complete: header, empty line, one line per record of ART from its first record in the
// current order to the last. progress(n) is called with the running count before each record.
// A company number or a figure that does not fit its columns refuses the whole export (refused
// says which, records is 0). An older file of that name stays as it was when anything fails.
// REQUIRES: ZEMART is open under the alias ART and selected; it holds at least one record. The
// caller puts the record pointer back.
ExportWrite writeExportFile(const std::string& hostPath, const ExportContext& ctx,
                            std::string_view time, const std::function<void(long)>& progress);

}  // namespace vok
