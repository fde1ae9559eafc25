#include "evaltable/artcreate.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/dospath.h"
#include "platform/codepage/codepage.h"
#include "platform/error/error.h"
#include "platform/file/file.h"
#include "platform/fs/fs.h"
#include "platform/table/ntx.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok {

namespace tbl = plat::table;

namespace {

constexpr std::string_view kKey = "(ART->ARTNR)";

std::string join(std::string_view folder, std::string_view name) {
    return std::string(folder) + std::string(name);
}

// Opens ZEMART exclusively as ART in the selected area. False when another program holds the
// file: that is no runtime error here, the caller tells the user in plain words.
bool useExclusive(const std::string& dosFile) {
    return tbl::DBUSEAREA(hostFile(dosFile, "DBUSEAREA"), "ART", tbl::OpenMode::Exclusive) &&
           tbl::USED();
}

// The completion mark of a table: ZEMART.RUN beside ZEMART.DBF (host paths).
std::string runMarkOf(const std::filesystem::path& dbf) {
    std::filesystem::path mark = dbf;
    mark.replace_extension(".RUN");
    return mark.string();
}

// A mark left beside a table that is given up or made anew belongs to no run of the new one.
void removeRunMark(const std::string& dosDbf) {
    if (const std::optional<std::string> host = plat::resolvePath(dosDbf))
        plat::file::removeFile(runMarkOf(*host));
}

struct Untrusted {};

// True when the index file holds exactly one entry per record of the open table, each under the
// record's ARTNR, in key order, and can be kept up to date as the table can. Any failure of the
// file counts as untrusted, never as an error.
bool indexMatchesTable(const std::filesystem::path& ntxFile) {
    const int field = tbl::FIELDPOS("ARTNR");
    if (field == 0) return false;
    const plat::ScopedErrorHandler quiet(
        [](const plat::ErrorInfo&) -> plat::ErrorAction { throw Untrusted{}; });
    bool ok = false;
    try {
        const bool writable = tbl::currentArea().table().writable();
        auto ntx = tbl::NtxFile::open(
            ntxFile, writable ? tbl::NtxFile::Mode::Exclusive : tbl::NtxFile::Mode::ReadOnly);
        const std::uint32_t count = tbl::LASTREC();
        const auto width = static_cast<std::size_t>(
            tbl::currentArea().table().fields()[static_cast<std::size_t>(field - 1)].width);
        ok = ntx && ntx->writable() == writable && ntx->spec().keySize == static_cast<int>(width) &&
             plat::UPPER(plat::ALLTRIM(ntx->spec().keyExpr)) == kKey && ntx->keyCount() == count;
        std::vector<bool> seen(count + 1u, false);
        std::string last;
        if (ok) ntx->goTop();
        while (ok && !ntx->eof()) {
            const std::uint32_t r = ntx->recno();
            const std::string key(ntx->key());
            if (r == 0 || r > count || seen[r] || key < last) {
                ok = false;
                break;
            }
            seen[r] = true;
            tbl::DBGOTO(r);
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
    if (!plat::fileExists(file)) tbl::DBCREATE(hostFile(file, "DBCREATE"), zemartStructure());
}

bool zemartLayoutMatches(const tbl::DbfFile& table) {
    const std::vector<tbl::FieldInfo>& have = table.fields();
    const std::vector<tbl::FieldSpec>& want = zemartStructure();
    if (have.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (have[i].name != want[i].name || have[i].type != want[i].type ||
            have[i].width != want[i].width || have[i].dec != want[i].dec)
            return false;
    }
    return true;
}

std::string inUseText(std::string_view dpfad) {
    return "Die Auswertung  [ " + plat::oemToUtf8(join(dpfad, "ZEMART.DBF")) +
           " ]\rwird von einem anderen VOK->ZEM benutzt, das mit demselben Datenordner "
           "arbeitet.\r\rBeenden Sie dort die Auswertung und versuchen Sie es dann erneut.";
}

ZemartOpen openEvaluationTable(std::string_view dpfad, ZemartOpener opener) {
    tbl::DBSELECTAREA(kArtArea);
    if (opener == ZemartOpener::Printer && tbl::USED()) return ZemartOpen::Opened;
    tbl::DBCLOSEAREA();
    const std::string dbf = join(dpfad, "ZEMART.DBF");
    const std::string ntx = join(dpfad, "ZEMART.NTX");

    if (plat::fileExists(dbf)) {
        if (!useExclusive(dbf)) return ZemartOpen::InUse;
        if (opener == ZemartOpener::Tables && !zemartLayoutMatches(tbl::currentArea().table())) {
            // The old layout (no STEUER) or a table that is not ours: every reader of ZEMART
            // relies on its fields, so its contents are given up for an empty table.
            tbl::DBCLOSEAREA();
            plat::eraseFile(dbf);
            plat::eraseFile(ntx);
            removeRunMark(dbf);
            ARTCREATE(dpfad);
            if (!useExclusive(dbf)) return ZemartOpen::InUse;
        }
    } else {
        ARTCREATE(dpfad);
        plat::eraseFile(ntx);
        removeRunMark(dbf);
        if (!useExclusive(dbf)) return ZemartOpen::InUse;
    }

    const std::filesystem::path hostNtx = hostFile(ntx, "DBSETINDEX");
    if (plat::fileExists(ntx) && indexMatchesTable(hostNtx)) {
        tbl::DBSETINDEX(hostNtx, kKey);
    } else {
        plat::eraseFile(ntx);
        tbl::DBCREATEINDEX(hostNtx, kKey);
    }
    return ZemartOpen::Opened;
}

namespace {

// Does `step` on the mark of area 15's table until it succeeds (returns 0); a failure is a
// runtime error that the user may retry.
void onRunMark(int genCode, const char* description,
               const std::function<int(const std::string&)>& step) {
    const std::string mark = runMarkOf(tbl::workspace().area(kArtArea).table().path());
    for (;;) {
        const int err = step(mark);
        if (err == 0) return;
        plat::ErrorInfo info;
        info.subsystem = "DBFNTX";
        info.genCode = genCode;
        info.osCode = err;
        info.description = description;
        info.filename = mark;
        info.operation = "ZEMJOB";
        info.canRetry = true;
        plat::raiseError(info);
    }
}

}  // namespace

void markRunStarted() {
    onRunMark(plat::gencode::kCreate, "Schreibfehler", [](const std::string& mark) {
        return plat::writeFileAtomic(mark, "VOK->ZEM: Auswertung begonnen\r\n");
    });
}

void markRunEnded() {
    onRunMark(plat::gencode::kWrite, "Datei kann nicht gelöscht werden", plat::file::removeFile);
}

std::string incompleteQuestion(std::string_view action) {
    return "Die letzte Auswertung wurde nicht zu Ende geführt\r(das Programm wurde während des "
           "Laufs beendet).\rDie Daten in ZEMART sind unvollständig.\r\rTrotzdem " +
           std::string(action) + " ?";
}

bool evaluationIncomplete() {
    tbl::WorkArea& art = tbl::workspace().area(kArtArea);
    if (!art.used()) return false;
    std::error_code ec;
    return std::filesystem::exists(runMarkOf(art.table().path()), ec);
}

}  // namespace vok
