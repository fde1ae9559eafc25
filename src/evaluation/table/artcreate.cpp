/*
 * Creates and opens the evaluation table ZEMART and decides whether its index can be reused.
 * openEvaluationTable selects the art area and closes what is open there, unless the printer path
 * finds a table already open. It then creates a missing table through ARTCREATE, replaces a table
 * without STEUER when opening for the tables, and opens the table exclusively. ZEMART.NTX is
 * attached only after indexMatchesTable has walked it entry by entry against the open table;
 * otherwise it is built again. During that walk a temporary handler turns each error into
 * Untrusted, so a bad index leads to a rebuild instead of an error box.
 */
#include "evaluation/table/artcreate.h"

#include <string>
#include <vector>

#include "common/dospath.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/table/ntx.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok {

namespace tbl = plat::table;

namespace {

// The index key; an existing index's expression is compared with it after trimming and
// upper-casing.
constexpr std::string_view kKey = "(ART->ARTNR)";

std::string join(std::string_view folder, std::string_view name) {
    return std::string(folder) + std::string(name);
}

// Opens ZEMART exclusively as ART in the selected area. Another program holding the file is an
// error here (the engine only sets NETERR): nothing after this works without the table.
void useExclusive(const std::string& dosFile) {
    // Any answer but Ignore tries the open again. After an Ignore the area stays unused, which
    // openEvaluationTable checks with USED().
    for (;;) {
        if (tbl::DBUSEAREA(hostFile(dosFile, "DBUSEAREA"), "ART", tbl::OpenMode::Exclusive)) return;
        plat::ErrorInfo info;
        info.subsystem = "DBFNTX";
        info.genCode = plat::gencode::kLock;
        info.description = "Datei wird von einem anderen Programm benutzt";
        info.filename = dosFile;
        info.operation = "DBUSEAREA";
        info.canRetry = true;
        info.canIgnore = true;
        if (plat::raiseError(info) == plat::ErrorAction::Ignore) return;
    }
}

// Thrown by the quiet handler to leave the check from inside whatever call failed.
struct Untrusted {};

// True when the index file holds exactly one entry per record of the open table, each under the
// record's ARTNR, in key order. Any failure of the file counts as untrusted, never as an error.
bool indexMatchesTable(const std::filesystem::path& ntxFile) {
    const int field = tbl::FIELDPOS("ARTNR");
    // Without an ARTNR field no index can match.
    if (field == 0) return false;
    const plat::ScopedErrorHandler quiet(
        [](const plat::ErrorInfo&) -> plat::ErrorAction { throw Untrusted{}; });
    bool ok = false;
    try {
        auto ntx = tbl::NtxFile::open(ntxFile, tbl::NtxFile::Mode::ReadOnly);
        const std::uint32_t count = tbl::LASTREC();
        const auto width = static_cast<std::size_t>(
            tbl::currentArea().table().fields()[static_cast<std::size_t>(field - 1)].width);
        ok = ntx && ntx->spec().keySize == static_cast<int>(width) &&
             plat::UPPER(plat::ALLTRIM(ntx->spec().keyExpr)) == kKey && ntx->keyCount() == count;
        // One flag per record number 1..count. With keyCount equal to count and no number seen
        // twice, each record appears exactly once.
        std::vector<bool> seen(count + 1u, false);
        std::string last;
        if (ok) ntx->goTop();
        while (ok && !ntx->eof()) {
            const std::uint32_t r = ntx->recno();
            const std::string key(ntx->key());
            // Record 0, a record past the end, a repeat, or a key below the one before makes the
            // index untrusted.
            if (r == 0 || r > count || seen[r] || key < last) {
                ok = false;
                break;
            }
            seen[r] = true;
            // Moves the table to each listed record, so the walk leaves the table positioned on
            // the last record it read.
            tbl::DBGOTO(r);
            // The field is padded to the key width before it is compared with the fixed-width key.
            ok = plat::PADR(tbl::FIELDGET(field).text(), static_cast<int>(width)) == key;
            last = key;
            ntx->skip(1);
        }
    } catch (const Untrusted&) {
        ok = false;
    }
    return ok;
}

}  // namespace

const std::vector<tbl::FieldSpec>& zemartStructure() {
    static const std::vector<tbl::FieldSpec> fields = {
        {"KNUMM", 'N', 8, 0},   {"DATUM", 'D', 8, 0},   {"EMONAT", 'C', 2, 0},
        {"ARTNR", 'C', 13, 0},  {"EANNR", 'C', 13, 0},  {"AGRUP", 'C', 13, 0},
        {"LIFHNR", 'N', 6, 0},  {"LFNAME", 'C', 20, 0}, {"LFARTN", 'C', 13, 0},
        {"RFLNUM", 'C', 13, 0}, {"EKPRE", 'N', 10, 2},  {"PREIS", 'N', 10, 2},
        {"ARTBE", 'C', 60, 0},  {"ARTTX", 'C', 60, 0},  {"BEST", 'N', 10, 2},
        {"ANZAL", 'N', 10, 0},  {"SORTE", 'C', 4, 0},   {"STEUER", 'N', 6, 2},
        {"DATA", 'D', 8, 0},    {"DATB", 'D', 8, 0}};
    return fields;
}

void ARTCREATE(std::string_view cPath) {
    tbl::DBSELECTAREA(kArtArea);
    tbl::DBCLOSEAREA();
    const std::string file = join(cPath, "ZEMART.DBF");
    // An existing file, whatever its layout, is left as it is.
    if (!plat::fileExists(file)) tbl::DBCREATE(hostFile(file, "DBCREATE"), zemartStructure());
}

void openEvaluationTable(std::string_view dpfad, ZemartOpener opener) {
    tbl::DBSELECTAREA(kArtArea);
    // The printer path keeps a table already open in the area, whatever table it is.
    if (opener == ZemartOpener::Printer && tbl::USED()) return;
    tbl::DBCLOSEAREA();
    const std::string dbf = join(dpfad, "ZEMART.DBF");
    const std::string ntx = join(dpfad, "ZEMART.NTX");

    if (plat::fileExists(dbf)) {
        useExclusive(dbf);
        // Only the table opener replaces the old layout; the printer path keeps it.
        if (opener == ZemartOpener::Tables && tbl::USED() && tbl::FIELDPOS("STEUER") == 0) {
            // The old layout: its evaluation is given up.
            tbl::DBCLOSEAREA();
            plat::eraseFile(dbf);
            plat::eraseFile(ntx);
            ARTCREATE(dpfad);
            useExclusive(dbf);
        }
    } else {
        ARTCREATE(dpfad);
        // An index left over from an earlier table would not match the new, empty one.
        plat::eraseFile(ntx);
        useExclusive(dbf);
    }
    // After an ignored lock error the area stays unused and no index is touched.
    if (!tbl::USED()) return;

    const std::filesystem::path hostNtx = hostFile(ntx, "DBSETINDEX");
    // The index is reused only when it exists and passes the walk; anything else is erased and
    // built again.
    if (plat::fileExists(ntx) && indexMatchesTable(hostNtx)) {
        tbl::DBSETINDEX(hostNtx);
    } else {
        plat::eraseFile(ntx);
        tbl::DBCREATEINDEX(hostNtx, kKey);
    }
}

}  // namespace vok
