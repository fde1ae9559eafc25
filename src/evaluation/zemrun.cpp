// The evaluation run.
//
// Decisions written down here:
//  - Numbers: the runtime's doubles, one rounding per operation in the back office's order
//    (zemrules.h). The stored sums PREIS, EKPRE and ANZAL are rounded into their fields at every
//    line, half away from zero on the decimal text (the table's rule, kept: it is what the
//    runtime's STR and the table do, so the file matches a run of the original program); the
//    run's own totals nStueck and nNetto stay unrounded and are rounded only for display.
//  - Deleted back-office lines are neither counted nor summed. The back office deletes a line to
//    cancel it and removes it for good at its next pack; counting it would make the figures
//    depend on when the shop last packed its tables.
//  - Quantities: ANZAL is N(10,0), so a line of 0.5 adds 1 (0.5 rounds away from zero) and the
//    next 0.5 makes 2 (1.5), while two lines of 0.4 leave 0; nStueck keeps the exact 1.0 or 0.8.
//    Returns (negative quantities) are summed with their sign, so ANZAL, PREIS and EKPRE can go
//    below zero. A value that rounds to zero is stored and shown without a sign, never as "-0".
//  - Speed: the lines are read typed from the record bytes the table engine holds (texts as
//    views, no values built), and the sums live in memory between window refreshes, each record
//    with the values its fields would hold: no system call and no allocation per journal line.
//    ZEMART is written when the window is brought up to date (at most every refreshMs) and once
//    at the end, together with the store data.
#include "evaluation/zemrun.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "evaltable/artcreate.h"
#include "evaltable/workareas.h"
#include "evaluation/indexwalk.h"
#include "evaluation/linereader.h"
#include "evaluation/retryorfail.h"
#include "evaluation/sums.h"
#include "evaluation/zemrules.h"
#include "platform/error/error.h"
#include "platform/error/errorobject.h"
#include "platform/file/coding.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok {

namespace tbl = plat::table;
using plat::Date;
using plat::Value;
using zem::Source;

namespace {

constexpr std::string_view kCancelHint = "Abbruch  ESC";

double num(const Value& v) { return v.isNumber() ? v.number() : 0.0; }

const tbl::FieldInfo* fieldOf(tbl::WorkArea& a, std::string_view name) {
    const int n = fieldNo(a, name);
    return n ? &a.table().fields()[static_cast<std::size_t>(n - 1)] : nullptr;
}

// Eight bytes as one number that orders as the bytes do.
std::uint64_t bigEndian(std::string_view eight) {
    return plat::file::decodeOrdered64(eight.data());
}

class Run {
  public:
    Run(const RunRequest& r, RunView& v)
        : req_(r),
          view_(v),
          ws_(tbl::workspace()),
          art_(ws_.area(kArtArea)),
          toText_(plat::DTOS(r.to)),
          article_(zem::rtrim(r.article)),
          group_(zem::rtrim(r.group)) {}

    RunResult go();

  private:
    RunOutcome passes();
    void giveUp();
    // ZEMART's three summed fields and how each rounds what is stored into it.
    struct SumField {
        const tbl::FieldInfo* info = nullptr;
        zem::FieldRounding rounding{10, 2};
    };
    void journalPass(const Pass& pass);
    void sum(const LineReader& l, std::string_view date, Source source);
    SumField sumField(std::string_view name);
    void addTo(double& stored, double x, const SumField& f, std::uint32_t& recno);
    bool refreshDue();
    void barRange(long minimum, long every, long maximum);
    void hint(std::string_view text);
    void refreshWindow(int passArea);
    void write();
    void storePass();
    tbl::WorkArea& select(int area) {
        ws_.select(area);
        return ws_.current();
    }

    const RunRequest& req_;
    RunView& view_;
    tbl::Workspace& ws_;
    tbl::WorkArea& art_;
    const std::string toText_;
    const std::string_view article_, group_;
    SumField preis_, ekpre_, anzal_;
    Sums sums_;
    std::chrono::steady_clock::time_point lastRefresh_{};
    bool retry_ = true;
    long barMinimum_ = 0, barMaximum_ = 0;
    bool cancelHint_ = false;  // the hint line shows how to cancel
    long count_ = 0;
    long progress_ = 0;
    double nStueck_ = 0;
    double nNetto_ = 0;
};

RunResult Run::go() {
    RunResult result;
    try {
        const RetryOrFail strict(
            "die Auswertung: ZEMART wird geleert, die letzte Export-Datei und die Daten der "
            "Warenwirtschaft bleiben unverändert.");
        result.outcome = passes();
    } catch (const plat::RuntimeError&) {
        // Reported where it happened.
    } catch (const std::exception& e) {
        try {
            plat::raiseError(plat::exceptionInfo(e, "ZEMJOB"));
        } catch (const plat::RuntimeError&) {
        }
    }
    if (result.outcome == RunOutcome::Failed) giveUp();
    result.count = count_;
    result.nStueck = nStueck_;
    result.nNetto = nNetto_;
    return result;
}

RunOutcome Run::passes() {
    select(kArtArea);
    if (!art_.used()) art_.zap();  // no table to fill: the engine's error
    markRunStarted();
    art_.zap();
    preis_ = sumField("PREIS");
    ekpre_ = sumField("EKPRE");
    anzal_ = sumField("ANZAL");
    view_.refreshBrowse();
    lastRefresh_ = std::chrono::steady_clock::now();
    barRange(1, 10, 2000);
    view_.phase("Rechnungen werden ausgewertet");
    hint(kCancelHint);

    journalPass({Source::Invoices, kAreaC1, "DATUM"});
    if (ws_.area(kAreaL1).used()) {
        view_.phase("Lieferscheine werden ausgewertet");
        journalPass({Source::DeliveryNotes, kAreaL1, "DATUM"});
    }
    if (req_.mainJournal) {
        view_.phase("Hauptjournal wird ausgewertet");
        if (ws_.area(kAreaHJ).used()) {
            journalPass({Source::MainJournal, kAreaHJ, "KDAT"});
        } else {
            hint("Haupt-Journal nicht gefunden!");
        }
    }
    view_.phase("Kassenjournal wird ausgewertet");
    journalPass({Source::TillJournal, kAreaF1, "KDAT"});

    select(kArtArea);
    if (retry_ && ws_.area(kAreaD1).used()) {
        storePass();
    } else if (retry_) {
        hint("Lager konnte nicht geöffnet werden, Auswertung nicht komplett!");
    }
    if (retry_) write();

    select(kArtArea);
    if (!retry_) {
        hint("");
        art_.zap();
        sums_.clear();
    } else if (cancelHint_) {
        hint("");  // Esc no longer cancels anything; a warning stays
    }
    art_.setOrder(1);
    art_.goTop();
    view_.refreshBrowse();
    if (!art_.eof()) art_.fieldPut("KNUMM", Value(nStueck_));
    // The table is whole on disk before the mark goes: a kill in between leaves it marked.
    art_.commit();
    markRunEnded();
    view_.status(
        runStatusText(req_.from, req_.to, nStueck_, nNetto_, static_cast<long>(art_.lastRec())));
    if (!retry_) return RunOutcome::Cancelled;  // the bar stays where the run got
    // The bar ends full: at the end of its range, which the store pass made as long as ZEMART.
    // A range of one record or none draws nothing, so the bar then ends on the journal passes'.
    if (barMaximum_ <= barMinimum_) barRange(1, 10, 2000);
    view_.progress(barMaximum_);
    return RunOutcome::Completed;
}

// After a failure: nothing of the run stays to be shown, printed or exported. Errors here are
// not shown again; when the table cannot be emptied its mark stays and tells the next opening.
void Run::giveUp() {
    sums_.clear();
    const plat::ScopedErrorHandler quiet(
        [](const plat::ErrorInfo& info) -> plat::ErrorAction { throw plat::RuntimeError(info); });
    try {
        select(kArtArea);
        if (art_.used()) {
            art_.zap();
            art_.commit();
            markRunEnded();
            art_.setOrder(1);
            art_.goTop();
        }
    } catch (const std::exception&) {
    }
    try {
        hint("");
        view_.refreshBrowse();
    } catch (const std::exception&) {
    }
}

void Run::journalPass(const Pass& pass) {
    tbl::WorkArea& a = select(pass.area);
    a.setOrder(1);
    a.seek(Value(plat::DTOS(req_.from)), true);
    LineReader line(a, pass);
    IndexWalk walk(a);
    const std::uint64_t to = bigEndian(toText_);
    while (retry_ && !a.eof()) {
        if (!walk.check()) {  // met before, when another program had not yet changed its date
            a.skip(1);
            continue;
        }
        // DTOS texts sort as their dates do, the empty date (blanks) first.
        const std::string_view date = line.date();
        if (bigEndian(date) > to) break;
        if (line.deleted()) {  // cancelled in the back office: not a sale
            a.skip(1);
            continue;
        }
        ++progress_;
        ++count_;
        view_.progress(progress_);
        progress_ = zem::wrapProgress(pass.source, progress_);
        if (zem::pollDue(progress_)) {
            if (!view_.pollCancel()) {
                retry_ = false;
                break;
            }
            if (refreshDue()) refreshWindow(pass.area);
        }
        if (!zem::lineSkipped(pass.source, line.artnr(), line.grupp(), line.rech(), article_,
                              group_)) {
            sum(line, date, pass.source);
        }
        a.skip(1);
    }
}

void Run::sum(const LineReader& l, std::string_view date, Source source) {
    const double preis = l.preis(), steuer = l.steuer(), anzal = l.anzal();
    const zem::UnitPrices p = zem::unitPrices(
        source, preis, steuer, l.stink(),
        source == Source::Invoices || source == Source::DeliveryNotes ? l.rbte() : 0.0);
    const zem::SumKey k = zem::sumKey(l.artnr(), l.artikel());
    const ArticleKey key = ArticleKey::of(k.key);
    int i = sums_.find(key);
    if (i < 0) {
        i = sums_.add(key);
        Sums::Details& d = sums_.details(static_cast<std::size_t>(i));
        d.agrup.assign(l.grupp());
        d.artbe.assign(k.text);
        d.steuer = steuer;
    }
    Sums::Totals& t = sums_.totals(static_cast<std::size_t>(i));
    t.dirty = true;
    addTo(t.preis, p.gross * anzal, preis_, t.recno);
    addTo(t.ekpre, p.net * anzal, ekpre_, t.recno);
    addTo(t.anzal, anzal, anzal_, t.recno);
    std::memcpy(t.datum.data(), date.data(), t.datum.size());
    nStueck_ += anzal;
    nNetto_ += p.net * anzal;
}

Run::SumField Run::sumField(std::string_view name) {
    SumField f;
    f.info = fieldOf(art_, name);
    if (f.info) f.rounding = zem::FieldRounding(f.info->width, f.info->dec);
    return f;
}

// stored := stored + x, as the field holds it afterwards.
void Run::addTo(double& stored, double x, const SumField& f, std::uint32_t& recno) {
    if (!f.info) return;
    double v;
    if (f.info->type == 'N' && f.rounding.store(stored + x, v)) {
        stored = v;
        return;
    }
    // Too wide for the field, or not a number field: the table reports it as it would have
    // at this line; what the field holds afterwards is kept.
    const int area = ws_.selected();
    write();
    select(kArtArea);
    art_.goTo(recno);
    const int n = art_.fieldPos(f.info->name);
    art_.fieldPut(n, Value(stored + x));
    stored = num(art_.fieldGet(n));
    select(area);
}

void Run::barRange(long minimum, long every, long maximum) {
    barMinimum_ = minimum;
    barMaximum_ = maximum;
    view_.progressRange(minimum, every, maximum);
}

void Run::hint(std::string_view text) {
    cancelHint_ = text == kCancelHint;
    view_.hint(text);
}

bool Run::refreshDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRefresh_ < std::chrono::milliseconds(req_.refreshMs)) return false;
    lastRefresh_ = now;
    return true;
}

void Run::refreshWindow(int passArea) {
    select(kArtArea);
    write();
    view_.status(runStatusText(req_.from, req_.to, nStueck_, nNetto_, count_));
    art_.goTop();
    view_.refreshBrowse();
    select(passArea);
}

// Brings ZEMART up to date with the sums: new records appended in the order they came, changed
// ones rewritten.
void Run::write() {
    for (std::size_t i = 0; i < sums_.size(); ++i) {
        Sums::Totals& t = sums_.totals(i);
        if (!t.dirty) continue;
        const Sums::Details& d = sums_.details(i);
        if (t.recno == 0) {
            art_.append();
            art_.fieldPut("ARTNR", Value(t.key.text()));
            art_.fieldPut("AGRUP", Value(d.agrup));
            art_.fieldPut("ARTBE", Value(d.artbe));
            art_.fieldPut("DATA", Value(req_.from));
            art_.fieldPut("DATB", Value(req_.to));
            art_.fieldPut("STEUER", Value(d.steuer));
            t.recno = art_.recno();
        } else {
            art_.goTo(t.recno);
        }
        art_.fieldPut("PREIS", Value(d.storePreis ? *d.storePreis : t.preis));
        art_.fieldPut("EKPRE", Value(t.ekpre));
        art_.fieldPut("ANZAL", Value(t.anzal));
        art_.fieldPut("DATUM",
                      Value(Date::fromDtos(std::string_view(t.datum.data(), t.datum.size()))));
        if (d.stored) {
            art_.fieldPut("LFNAME", d.lfname);
            art_.fieldPut("LFARTN", d.libnr1);
            art_.fieldPut("RFLNUM", d.libnr1);
            art_.fieldPut("BEST", Value(d.best));
            art_.fieldPut("EANNR", d.eannr);
            art_.fieldPut("ARTTX", d.arttx);
        }
        if (!d.emonat.empty()) art_.fieldPut("EMONAT", Value(d.emonat));
        t.dirty = false;
    }
}

// Supplier, stock, store text and the month for every record, in record order. The store data
// join the sums in memory, so each record is written once more at the end, not twice.
void Run::storePass() {
    view_.phase("Auswertung wird aktualisiert !");
    tbl::WorkArea& d1 = select(kAreaD1);
    d1.setOrder(1);
    d1.goTop();
    const int zuga = fieldNo(d1, "ZUGA"), abga = fieldNo(d1, "ABGA");
    select(kArtArea);
    barRange(1, 1, static_cast<long>(sums_.size()));
    const std::string emonat = plat::STR(plat::MONTH(req_.from), 2);
    for (std::size_t i = 0; i < sums_.size(); ++i) {
        view_.progress(static_cast<long>(i + 1));  // the record number
        Sums::Totals& t = sums_.totals(i);
        Sums::Details& d = sums_.details(i);
        // All 13 characters, trailing blanks included; a longer store key that begins with them
        // counts as found.
        if (d1.seek(Value(t.key.text()))) {
            requireEntryMatches(d1);
            d.stored = true;
            d.lfname = d1.fieldGet("LIFERANT");
            d.libnr1 = d1.fieldGet("LIBNR1");
            d.best = numberOf(d1, zuga) - numberOf(d1, abga);
            d.eannr = d1.fieldGet("ARTNUM");
            d.arttx = d1.fieldGet("TEX1");
            if (req_.storePrice) d.storePreis = numberOf(d1, fieldNo(d1, "PREIS")) * t.anzal;
        }
        d.emonat = emonat;
        t.dirty = true;
    }
}

std::string statusText(plat::Date from, plat::Date to, double nStueck, double nNetto, long count,
                       std::string_view stueck) {
    return "Auswertung vom  " + plat::DTOC(from) + "  bis  " + plat::DTOC(to) +
           plat::STR(nStueck, 12) + std::string(stueck) + "    Summe netto" +
           plat::STR(nNetto, 12, 2) + plat::STR(static_cast<double>(count), 10) + " Sätze";
}

}  // namespace

RunResult ZEMJOB(const RunRequest& request, RunView& view) { return Run(request, view).go(); }

std::string runStatusText(plat::Date from, plat::Date to, double nStueck, double nNetto,
                          long count) {
    return statusText(from, to, nStueck, nNetto, count, " Stück");
}

std::string dialogResultText(plat::Date from, plat::Date to, double nStueck, double nNetto,
                             long records) {
    return statusText(from, to, nStueck, nNetto, records, "Stück");
}

}  // namespace vok
