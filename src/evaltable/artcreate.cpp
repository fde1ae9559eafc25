#include "evaltable/artcreate.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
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

// A file of ours that is damaged: its cause, in the engine's German words.
struct Damaged {
    std::string cause;
};

// For its life, a damaged file (the engine's damage code, or a failure in a memo file the header
// claims) ends the operation with Damaged instead of reaching the error box; every other failure
// goes to the handler installed before.
class DamageStops {
  public:
    DamageStops()
        : outer_(plat::setErrorHandler([this](const plat::ErrorInfo& info) -> plat::ErrorAction {
              if (info.genCode == plat::gencode::kCorrupt || info.operation == "MEMO")
                  throw Damaged{info.description};
              if (outer_) return outer_(info);
              throw plat::RuntimeError(info);
          })) {}
    ~DamageStops() { plat::setErrorHandler(std::move(outer_)); }
    DamageStops(const DamageStops&) = delete;
    DamageStops& operator=(const DamageStops&) = delete;

  private:
    plat::ErrorHandler outer_;
};

// useExclusive for a file that may be damaged: the cause in `damage` instead of an error.
bool useExclusiveUnlessDamaged(const std::string& dosFile, std::optional<std::string>& damage) {
    try {
        const DamageStops stops;
        return useExclusive(dosFile);
    } catch (const Damaged& d) {
        tbl::DBCLOSEAREA();
        damage = d.cause;
        return false;
    }
}

// The program path of a file beside `dosFile` with another name ("ZEMDEF01.DBF").
std::string besides(const std::string& dosFile, const std::string& name) {
    const std::size_t cut = dosFile.find_last_of('\\');
    return (cut == std::string::npos ? std::string() : dosFile.substr(0, cut + 1)) + name;
}

// Renames a damaged file of ours to the first free ZEMDEFnn with its own extension: kept for a
// look, out of the way of the file made anew. Numbers taken by either extension are skipped, so
// a table and an index set aside together share one. A rename that fails is a runtime error.
SetAside setAside(const std::string& dosFile, const std::string& cause) {
    const std::string ext = dosFile.substr(dosFile.size() - 4);  // ".DBF" or ".NTX"
    for (int n = 1; n <= 99; ++n) {
        const std::string stem = "ZEMDEF" + std::string(n < 10 ? "0" : "") + std::to_string(n);
        const std::string aside = besides(dosFile, stem + ext);
        if (plat::fileExists(besides(dosFile, stem + ".DBF")) ||
            plat::fileExists(besides(dosFile, stem + ".NTX")))
            continue;
        const std::filesystem::path from = hostFile(dosFile, "FRENAME");
        const std::filesystem::path to = hostFile(aside, "FRENAME");
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return {dosFile, aside, cause};
        if (errno == EEXIST) continue;
        plat::ErrorInfo info;
        info.subsystem = "DBFNTX";
        info.genCode = plat::gencode::kWrite;
        info.osCode = errno;
        info.description = "Beschädigte Datei kann nicht beiseitegelegt werden (" + cause + ")";
        info.filename = dosFile;
        info.operation = "FRENAME";
        plat::raiseFatal(info);
    }
    plat::ErrorInfo info;
    info.subsystem = "DBFNTX";
    info.genCode = plat::gencode::kCreate;
    info.description =
        "Beschädigte Datei kann nicht beiseitegelegt werden: ZEMDEF01 bis "
        "ZEMDEF99 sind belegt (" +
        cause + ")";
    info.filename = dosFile;
    info.operation = "FRENAME";
    plat::raiseFatal(info);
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

// Whether the index file can serve the open table: sound (exactly one entry per record, each
// under the record's ARTNR, in key order, and it can be kept up to date as the table can), stale
// (it cannot, and is built again without a word), or damaged (it is no readable index: `damage`
// holds the cause). Never an error.
enum class IndexState { Sound, Stale, Damaged };
IndexState indexState(const std::filesystem::path& ntxFile, std::string& damage) {
    const int field = tbl::FIELDPOS("ARTNR");
    if (field == 0) return IndexState::Stale;
    const plat::ScopedErrorHandler quiet([&damage](const plat::ErrorInfo& e) -> plat::ErrorAction {
        if (e.genCode == plat::gencode::kCorrupt) damage = e.description;
        throw Untrusted{};
    });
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
    if (ok) return IndexState::Sound;
    return damage.empty() ? IndexState::Stale : IndexState::Damaged;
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

std::string setAsideText(const std::vector<SetAside>& setAside) {
    std::string text;
    for (const SetAside& a : setAside) {
        const bool index =
            a.file.size() >= 4 && plat::UPPER(a.file.substr(a.file.size() - 4)) == ".NTX";
        if (!text.empty()) text += "\r\r";
        text += std::string(index ? "Die Indexdatei" : "Die Auswertungstabelle") + "  [ " +
                plat::oemToUtf8(a.file) + " ]  ist beschädigt:\r" + a.cause + ".\r\r" +
                "Sie wurde als  [ " + plat::oemToUtf8(a.aside) + " ]  beiseitegelegt und " +
                (index ? "aus der Tabelle neu aufgebaut; die Auswertung ist erhalten."
                       : "durch eine leere Tabelle ersetzt. Die letzte Auswertung ist "
                         "verloren: eine neue Auswertung füllt die Tabelle wieder.");
    }
    return text;
}

ZemartOpening openEvaluationTable(std::string_view dpfad, ZemartOpener opener) {
    ZemartOpening result;
    tbl::DBSELECTAREA(kArtArea);
    if (opener == ZemartOpener::Printer && tbl::USED()) return result;
    tbl::DBCLOSEAREA();
    const std::string dbf = join(dpfad, "ZEMART.DBF");
    const std::string ntx = join(dpfad, "ZEMART.NTX");
    const auto inUse = [&result] {
        result.state = ZemartOpen::InUse;
        return result;
    };

    // Made anew, empty: the old table's index and run mark belong to no table then.
    const auto createEmpty = [&] {
        plat::eraseFile(dbf);
        plat::eraseFile(ntx);
        removeRunMark(dbf);
        ARTCREATE(dpfad);
        return useExclusive(dbf);
    };
    if (plat::fileExists(dbf)) {
        std::optional<std::string> damage;
        if (!useExclusiveUnlessDamaged(dbf, damage)) {
            if (!damage) return inUse();
            result.setAside.push_back(setAside(dbf, *damage));
            if (!createEmpty()) return inUse();
        } else if (opener == ZemartOpener::Tables &&
                   !zemartLayoutMatches(tbl::currentArea().table())) {
            // The old layout (no STEUER) or a table that is not ours: every reader of ZEMART
            // relies on its fields, so its contents are given up for an empty table.
            tbl::DBCLOSEAREA();
            if (!createEmpty()) return inUse();
        }
    } else if (!createEmpty()) {
        return inUse();
    }

    const std::filesystem::path hostNtx = hostFile(ntx, "DBSETINDEX");
    std::string damage;
    const IndexState index =
        plat::fileExists(ntx) ? indexState(hostNtx, damage) : IndexState::Stale;
    if (index == IndexState::Sound) {
        tbl::DBSETINDEX(hostNtx, kKey);
    } else {
        if (index == IndexState::Damaged) result.setAside.push_back(setAside(ntx, damage));
        plat::eraseFile(ntx);
        tbl::DBCREATEINDEX(hostNtx, kKey);
    }
    return result;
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
