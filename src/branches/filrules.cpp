/*
 * Holds the registry's rules that need no window: its field layout, file path, browse columns,
 * status and message texts, and the two record moves. Both moves go through rewriteRecords, which
 * streams the selected area's records into area.rewrite, lets a predicate drop records and can put
 * one blank record at a chosen place. insertBlankAfter and deleteCurrent then move the table to
 * the record they end on. The texts turn OEM names into UTF-8 for display.
 */
#include "branches/filrules.h"

#include <algorithm>

#include "platform/codepage/codepage.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok::branches {

namespace tbl = plat::table;

std::vector<tbl::FieldSpec> registryStructure() {
    return {{kFieldNumber, 'C', 4, 0},
            {kFieldName, 'C', 30, 0},
            {kFieldZemNumber, 'C', 6, 0},
            {kFieldFolder, 'C', 80, 0},
            {kFieldOutput, 'C', 12, 0}};
}

// Example: a program folder of "C:\VOK  " gives "C:\VOK\FILPFAD", and the caller adds ".DBF".
std::string registryPath(std::string_view programFolder) {
    return plat::RTRIM(programFolder) + "\\FILPFAD";
}

const std::vector<RegistryColumn>& registryColumns() {
    static const std::vector<RegistryColumn> columns = {
        {"Fil.-Nr.", 70, "Filialnummer"},           {"Filial-Name ", 140, "Filial-Name"},
        {"ZEM-Fil.-Nr.", 70, "Zem-Filialnummer"},   {"Daten-Ordner ", 206, "Pfad VOK-Daten"},
        {"Datei Output ", 108, "Dateiname Output"},
    };
    return columns;
}

// Example: record 7 with caption "Filial-Name" gives "Satz    7    Feld:  Filial-Name:".
std::string recordLine(std::uint32_t recno, std::string_view caption) {
    return "Satz  " + plat::STR(static_cast<double>(recno), 3) +
           "    Feld:  " + std::string(caption) + ":";
}

// 12 pixels per character below 10 characters, else a fixed 260. For example 4 gives 48, 9 gives
// 108, and 10 or 80 give 260.
int editWidth(std::size_t len) { return len < 10 ? static_cast<int>(len) * 12 : 260; }

std::string pickerStart(std::string_view folder, std::string_view dataFolder,
                        const std::function<bool(std::string_view)>& exists) {
    // Example: "D:\FIL\F01" tries "D:\FIL". A folder without a backslash is tried whole.
    const std::size_t cut = folder.rfind('\\');
    const std::string start(cut == std::string_view::npos ? folder : folder.substr(0, cut));
    if (exists(start)) return start;
    return plat::RTRIM(dataFolder);
}

std::string deleteQuestion(std::string_view oemName) {
    return "wollen Sie Daten-Satz " + plat::oemToUtf8(plat::ALLTRIM(oemName)) +
           " wirklich löschen ?   ";
}

std::string missingFolderText(std::string_view oemFolder) {
    return "der Ordner [ " + plat::oemToUtf8(plat::ALLTRIM(oemFolder)) +
           " ]  existiert nicht!\n\n       bitte gültigen Daten-Ordner suchen ... ";
}

std::string createQuestion(std::string_view oemFile) {
    return "Das Filial-Verzeichnis " + plat::oemToUtf8(oemFile) +
           " gibt es noch nicht.\n\nSoll es jetzt leer angelegt werden?";
}

std::string unusableText(std::string_view oemFile, std::string_view reason) {
    return "Das Filial-Verzeichnis " + plat::oemToUtf8(oemFile) + " kann nicht geöffnet werden:\n" +
           std::string(reason);
}

std::string danglingLinkReason(const std::filesystem::path& target) {
    return "Es ist eine Verknüpfung auf " + target.string() +
           ", und diese Datei gibt es nicht.\n\nIst der gemeinsame Ordner verbunden? Eine neue, "
           "leere Datei wird hier nicht angelegt, damit alle Arbeitsordner dasselbe "
           "Filial-Verzeichnis behalten.";
}

std::string readOnlyText(std::string_view oemFile) {
    return "Das Filial-Verzeichnis " + plat::oemToUtf8(oemFile) +
           " ist schreibgeschützt.\n\nEs kann nur angesehen werden: Bearbeiten, Einfügen, "
           "Löschen und Ordner suchen sind gesperrt. Die Auswertung einer Filiale (F2) ist "
           "möglich.";
}

std::string changeFailedText(std::string_view done, const plat::ErrorInfo& failure,
                             std::string_view oemFile) {
    constexpr const char* kUnchanged = "Das Filial-Verzeichnis ist unverändert.";
    // A full disk gets the platform's disk-full text naming the file. Any other failure gives its
    // own description.
    if (plat::diskFull(failure.osCode))
        return "Der Satz konnte nicht " + std::string(done) + " werden.\n\n" +
               plat::diskFullText(plat::oemToUtf8(oemFile), kUnchanged);
    return "Der Satz konnte nicht " + std::string(done) + " werden: " + failure.description +
           ".\n\n" + kUnchanged;
}

void ensureRecord() {
    // Only an empty table gets a record, and the append is committed at once.
    if (tbl::LASTREC() > 0) return;
    tbl::DBAPPEND();
    tbl::DBCOMMIT();
}

namespace {

// The selected table written anew from its own records, `keep` deciding for each (raw bytes,
// flag byte first) and `blankBefore` the place of one blank record (before that record number;
// past the last: at the end). The old file stays whole until the new one takes its place.
void rewriteRecords(const std::function<bool(std::uint32_t, const char*)>& keep,
                    std::uint32_t blankBefore = 0) {
    tbl::WorkArea& area = tbl::currentArea();
    tbl::DbfFile& table = area.table();
    const std::uint32_t count = area.lastRec();
    std::uint32_t r = 0;
    // A blankBefore of 0 means no blank record.
    bool blankDue = blankBefore != 0;
    area.rewrite([&](std::string& record) {
        for (;;) {
            // The blank goes out when the next record to read would be blankBefore, clamped to
            // count+1 so that a number past the end puts it last. Example: with count 5 and
            // blankBefore 3 the order is 1, 2, blank, 3, 4, 5. With blankBefore 9 the blank comes
            // after 5.
            if (blankDue && r + 1 >= std::min(blankBefore, count + 1)) {
                blankDue = false;
                record.assign(table.recordLength(), ' ');
                return true;
            }
            if (r >= count) return false;
            ++r;
            if (!table.load(r, true)) return false;
            // A rejected record makes the loop read the next one, so each call of the callback
            // yields at most one record.
            if (!keep(r, table.buffer())) continue;
            record.assign(table.buffer(), table.recordLength());
            return true;
        }
    });
}

}  // namespace

void insertBlankAfter() {
    // A RECNO beyond LASTREC (end of file) is clamped. Example: with 5 records and RECNO 6, rcnr
    // is 5 and the blank becomes record 6.
    const std::uint32_t rcnr = std::min(tbl::RECNO(), tbl::LASTREC());
    rewriteRecords([](std::uint32_t, const char*) { return true; }, rcnr + 1);
    // The table ends on the new blank record.
    tbl::DBGOTO(rcnr + 1);
}

void deleteCurrent() {
    const std::uint32_t recno = tbl::RECNO();
    // At end of file nothing is rewritten.
    if (tbl::DBEOF()) return;
    // Deleting and packing in one step: the records marked deleted go with it, as in a pack.
    rewriteRecords(
        [recno](std::uint32_t r, const char* record) { return r != recno && record[0] != '*'; });
    // Example: deleting record 3 of 5, with none marked, leaves 4 records and stands on the old
    // fourth, now number 3.
    tbl::DBGOTO(recno);
}

}  // namespace vok::branches
