/*
 * Builds the export file from the selected ZEMART work area, plus the UTF-8 texts the dialog shows
 * around that write. writeExportFile checks the company number first and then looks up the field
 * numbers once. It then opens an atomic writer, writes the header from the first record's DATA and
 * DATB, and appends one EXPORTRECORD line per record. The file is committed only when every line
 * was formed. The text helpers take OEM folder and file names and convert them for messages, so
 * none of them touches the table.
 */
#include "export/exportfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/codepage/codepage.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok {

namespace tbl = plat::table;

namespace {

std::string utf8(std::string_view oem) { return plat::oemToUtf8(oem); }

constexpr const char* kNothingWritten =
    "\n\nEs wurde nichts exportiert, die bisherige Export-Datei bleibt unverändert.";

// Field numbers of ZEMART, looked up once per export; 0 for a field the table lacks.
struct ZemartFields {
    int emonat, agrup, lifhnr, lfname, artnr, rflnum, artbe, arttx, best, anzal, preis, data, datb;
    explicit ZemartFields(tbl::WorkArea& wa)
        : emonat(wa.fieldPos("EMONAT")),
          agrup(wa.fieldPos("AGRUP")),
          lifhnr(wa.fieldPos("LIFHNR")),
          lfname(wa.fieldPos("LFNAME")),
          artnr(wa.fieldPos("ARTNR")),
          rflnum(wa.fieldPos("RFLNUM")),
          artbe(wa.fieldPos("ARTBE")),
          arttx(wa.fieldPos("ARTTX")),
          best(wa.fieldPos("BEST")),
          anzal(wa.fieldPos("ANZAL")),
          preis(wa.fieldPos("PREIS")),
          data(wa.fieldPos("DATA")),
          datb(wa.fieldPos("DATB")) {}
};

// Typed reads: no value is built per field. A field the table lacks reads blank.
std::string_view text(tbl::WorkArea& wa, int n) {
    return n == 0 ? std::string_view() : wa.fieldText(n);
}

double number(tbl::WorkArea& wa, int n) { return n == 0 ? 0.0 : wa.fieldNumber(n); }

plat::Date date(tbl::WorkArea& wa, int n) { return n == 0 ? plat::Date() : wa.fieldDate(n); }

}  // namespace

ExportTarget exportTarget(std::string_view artpf, std::string_view arttx) {
    ExportTarget t;
    t.folder = plat::TRIM(artpf);
    // An empty folder yields a blank here, so it is never taken as a floppy. Example: "a:\export"
    // has the first letter 'A', so the folder becomes "A:".
    const char first = t.folder.empty() ? ' ' : plat::UPPER(t.folder.substr(0, 1))[0];
    if (first == 'A' || first == 'B') {
        t.folder = std::string(1, first) + ":";
        t.floppy = true;
    }
    // Example: the folder "A:" and the name "ZEM.TXT  " give "A:\ZEM.TXT". An empty folder gives
    // "\ZEM.TXT".
    t.path = t.folder + "\\" + plat::TRIM(arttx);
    return t;
}

std::string exportTitle(long records) {
    // STR right-aligns the count in 6 places, so 42 appears as "    42" between the two fixed
    // texts.
    return " Auswertung  Output " + plat::STR(static_cast<double>(records), 6) + " Sätze";
}

std::string exportCountText(long records) {
    if (records <= 0) return "keine Daten-Auswertung vorhanden!";
    return "Auswertung mit " + std::to_string(records) + " Sätzen    ";
}

std::string exportDriveText(const ExportTarget& target) {
    return "Daten-Output nach " + utf8(target.folder) + "\\  ... ";
}

std::string driveNotReadyText(const ExportTarget& target) {
    return "Laufwerk " + utf8(target.folder) + " ist nicht schreibbereit !";
}

std::string folderMissingText(const ExportTarget& target) {
    return "Datensicherunspfad  " + utf8(target.folder) + "  nicht gefunden !   ";
}

std::string exportDoneText(std::string_view arttx, const ExportTarget& target) {
    return "Datei " + utf8(plat::TRIM(arttx)) + " im Laufwerk\\Ordner  [" + utf8(target.folder) +
           "]  abgelegt !";
}

std::string exportFailedText(std::string_view arttx, const ExportWrite& failed) {
    std::string cause;
    switch (failed.error) {
        // A failed result with error 0 can only come from a refusal, because written() is false
        // only when error is nonzero or refused is set. The cause therefore names a value that did
        // not fit.
        case 0:
            cause = "Wert passt nicht in die Datei";
            break;
        case EACCES:
        case EPERM:
            cause = "keine Schreibrechte";
            break;
        case EROFS:
            cause = "schreibgeschützt";
            break;
        case ENOENT:
        case ENOTDIR:
            cause = "Ordner fehlt";
            break;
        case EISDIR:
            cause = "Name ist ein Ordner";
            break;
        case ENAMETOOLONG:
            cause = "Name zu lang";
            break;
        case EIO:
            cause = "Schreibfehler";
            break;
        default:
            // Errno values not listed above are first checked by plat::diskFull; any other code is
            // shown as its number.
            cause = plat::diskFull(failed.error) ? plat::kDiskFull
                                                 : "Fehler " + std::to_string(failed.error);
    }
    const std::string name = plat::TRIM(arttx);
    // A blank name still yields a readable sentence by showing "?" in its place.
    return "Datei " + utf8(name.empty() ? std::string("?") : name) +
           " nicht geschrieben: " + cause + " !";
}

std::string exportDiskFullText(const ExportTarget& target) {
    return plat::diskFullText(utf8(target.path),
                              "Eine ältere Datei dieses Namens blieb unverändert.");
}

std::string figureRefusal(std::string_view artnr, std::string_view artbe,
                          const ExportNumberColumn& column, double figure) {
    char value[64];
    // The figure is shown unscaled. A scale-1 column prints a whole number, and the others print
    // two decimals, so a BEST of 12.5 appears as "12.50".
    std::snprintf(value, sizeof value, "%.*f", column.scale == 1 ? 0 : 2, figure);
    std::string article = "Artikel " + utf8(plat::TRIM(artnr));
    if (const std::string name = plat::ALLTRIM(artbe); !name.empty())
        article += " (" + utf8(name) + ")";
    return article + ":\n" + column.content + " " + value + " passt nicht in die Spalten " +
           std::to_string(column.first) + "-" + std::to_string(column.last) +
           " der Export-Datei (" + std::to_string(column.width()) + " Stellen" +
           (column.scale == 100 ? " in Hundertsteln" : "") + ").";
}

std::string currentTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a caller-owned struct, so no static buffer is shared with other threads.
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

ExportWrite writeExportFile(const std::string& hostPath, const ExportContext& ctx,
                            std::string_view time, const std::function<void(long)>& progress) {
    ExportWrite result;
    // The company number is checked before the writer exists, so a refusal creates no temporary
    // file at all.
    if (std::string why = companyNumberRefusal(ctx.companyNo); !why.empty()) {
        result.refused = why + "\nBitte unter \"Parameter\" korrigieren." + kNothingWritten;
        return result;
    }
    tbl::WorkArea& wa = tbl::currentArea();
    // Field numbers are resolved once per export instead of once per record; a missing field stays
    // 0 and reads blank.
    const ZemartFields f(wa);
    // goTop must come before the header, because the header's dates are read from whichever record
    // is current.
    wa.goTop();

    plat::AtomicFileWriter out(hostPath);
    if (out.error() != 0) {
        result.error = out.error();
        return result;
    }
    out.write(EXPORTHEADER(date(wa, f.data), date(wa, f.datb), time) + "\r\n\r\n");

    // The first 55 columns are the same for every record, so they are formatted once and copied
    // into each line.
    const std::string prefix = exportLinePrefix(ctx);
    std::string line;
    // Room for the 289 bytes plus CR LF, so reusing the line across records does not reallocate.
    line.reserve(kExportLineWidth + 2);
    ExportFields rec;
    while (!wa.eof()) {
        ++result.records;
        // The count is raised before the callback, so the first record reports 1.
        if (progress) progress(result.records);
        // The views read the current record and are used by EXPORTRECORD before skip moves the
        // pointer on.
        rec.emonat = text(wa, f.emonat);
        rec.agrup = text(wa, f.agrup);
        rec.lifhnr = number(wa, f.lifhnr);
        rec.lfname = text(wa, f.lfname);
        rec.artnr = text(wa, f.artnr);
        rec.rflnum = text(wa, f.rflnum);
        rec.artbe = text(wa, f.artbe);
        rec.arttx = text(wa, f.arttx);
        rec.best = number(wa, f.best);
        rec.anzal = number(wa, f.anzal);
        rec.preis = number(wa, f.preis);
        line.clear();
        if (const ExportNumberColumn* c = EXPORTRECORD(line, prefix, rec, ctx.currency)) {
            // The temporary file goes with the writer; the older export stays.
            result.refused =
                figureRefusal(rec.artnr, rec.artbe, *c, c->figure(rec)) + kNothingWritten;
            // A refusal reports no records, so the caller never shows a count for a file that was
            // not written.
            result.records = 0;
            return result;
        }
        line += "\r\n";
        // A write that fails stops the loop; the result of commit then decides what is reported.
        if (!out.write(line)) break;
        wa.skip(1);
    }
    result.error = out.commit();
    // Zeroing the count keeps records and written() consistent: a count exists only for a
    // committed file.
    if (result.error != 0) result.records = 0;
    return result;
}

}  // namespace vok
