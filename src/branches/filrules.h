// What the branch registry decides apart from its window: the table's layout, the texts it shows
// and the record moves of an insert. No Qt; the table helpers work on the selected work area.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/table/dbf.h"

namespace vok::branches {

inline constexpr int kRegistryArea = 10;
inline constexpr const char* kRegistryAlias = "FIP";

// The registry's fields (see registryStructure).
inline constexpr const char* kFieldNumber = "FILNR";
inline constexpr const char* kFieldName = "FILNAME";
inline constexpr const char* kFieldZemNumber = "ZEMNUM";
inline constexpr const char* kFieldFolder = "FILPFAD";
inline constexpr const char* kFieldOutput = "OUTPUT";

// The layout of a new FILPFAD.DBF. The first five fields are the browse's columns in this order;
// an existing file of other widths (or with more fields) is used as it is.
//   FILNR    4  the branch number as the shop keeps it
//   FILNAME 30  the branch name (the export takes its first 20 characters)
//   ZEMNUM   6  the institute's branch number, as wide as the branch-number setting
//   FILPFAD 80  the branch's data folder, as wide as the data-folder setting
//   OUTPUT  12  an export file name in 8.3 form
std::vector<plat::table::FieldSpec> registryStructure();

// The registry's program path: the program folder (trailing blanks removed) + "\FILPFAD".
std::string registryPath(std::string_view programFolder);

// The browse's columns: heading, width in pixels, status-line name (all UTF-8).
struct RegistryColumn {
    const char* heading;
    int width;
    const char* caption;
};
const std::vector<RegistryColumn>& registryColumns();
inline constexpr int kFolderColumn = 4;

// "Satz  " + the record number right-aligned in three places + "    Feld:  " + caption + ":".
std::string recordLine(std::uint32_t recno, std::string_view caption);

// The entry field's width in pixels for a value of len characters.
int editWidth(std::size_t len);

// Where the folder picker starts for a branch folder (OEM): the folder without its last part,
// itself when it has no "\"; the data folder when that does not exist.
std::string pickerStart(std::string_view folder, std::string_view dataFolder,
                        const std::function<bool(std::string_view)>& exists);

// Message texts (UTF-8; name and folder are OEM and converted here).
std::string deleteQuestion(std::string_view oemName);
inline constexpr const char* kDeleteTitle = "Achtung!  Datensatz löschen:";
std::string missingFolderText(std::string_view oemFolder);
std::string createQuestion(std::string_view oemFile);
inline constexpr const char* kCreateTitle = "Filial-Verzeichnis fehlt";
std::string unusableText(std::string_view oemFile, std::string_view reason);
// Why a registry that is a symbolic link to a file that is not there does not open (the link's
// target as the link holds it, a host path).
std::string danglingLinkReason(const std::filesystem::path& target);
// The notice for a registry file that cannot be written.
std::string readOnlyText(std::string_view oemFile);
// An insert or delete that could not be written ("eingefügt", "gelöscht"): the failure's German
// description, or for a full disk the registry's file (OEM) and that the disk is full.
std::string changeFailedText(std::string_view done, const plat::ErrorInfo& failure,
                             std::string_view oemFile);
inline constexpr const char* kUnusableTitle = "Filial-Verzeichnis";

// On the selected area: gives an empty table one blank record.
void ensureRecord();
// Both record moves write the table anew beside the old file and rename it over it: whatever
// happens in between (a kill, a full disk), the file holds every record once, before or after.
// On the selected area (no index): a blank record right after the current one (at the end
// of file: the last), the records behind it moved back in their old order; ends on the new
// record.
void insertBlankAfter();
// On the selected area: deletes the current record and packs; goes back to the record number it
// stood on (end of file when that was the last).
void deleteCurrent();

}  // namespace vok::branches
