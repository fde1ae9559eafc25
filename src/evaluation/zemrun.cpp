#include "evaluation/zemrun.h"

#include <string>

#include "data/dbfiles.h"
#include "evaluation/artcreate.h"
#include "evaluation/zemrules.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok {

namespace tbl = plat::table;
using plat::Date;
using plat::Value;
using zem::Source;

namespace {

// Field reads that never throw on a value of an unexpected kind: a field the error handler let
// us ignore reads as NIL, and NIL counts as blank, 0 or false.
double num(const Value& v) { return v.isNumber() ? v.number() : 0.0; }
bool logical(const Value& v) { return v.isLogical() && v.logical(); }
Date date(const Value& v) { return v.isDate() ? v.date() : Date(); }
std::string text(Value v) { return v.isText() ? std::move(v.text()) : std::string(); }

// The field's number; a missing field goes through the engine's error (and reads as NIL when the
// user ignores it).
int fieldNo(tbl::WorkArea& a, std::string_view name) {
    const int n = a.fieldPos(name);
    if (n == 0) a.fieldGet(name);
    return n;
}

Value get(tbl::WorkArea& a, int n) { return n == 0 ? Value() : a.fieldGet(n); }

struct Pass {
    Source source;
    int area;
    const char* dateField;
};

// One journal line as the run reads it.
struct Line {
    Date date;
    std::string artnr, grupp, artikel, rech;
    double preis = 0, steuer = 0, rbte = 0, anzal = 0;
    bool stink = false;
};

class LineReader {
  public:
    LineReader(tbl::WorkArea& a, const Pass& pass) : a_(a), source_(pass.source) {
        date_ = fieldNo(a, pass.dateField);
        artnr_ = fieldNo(a, "ARTNR");
        grupp_ = fieldNo(a, "GRUPP");
        artikel_ = fieldNo(a, "ARTIKEL");
        preis_ = fieldNo(a, "PREIS");
        steuer_ = fieldNo(a, "STEUER");
        stink_ = fieldNo(a, "STINK");
        anzal_ = fieldNo(a, "ANZAL");
        const bool documents = source_ == Source::Invoices || source_ == Source::DeliveryNotes;
        if (documents) rbte_ = fieldNo(a, "RBTE");
        if (source_ == Source::DeliveryNotes) rech_ = fieldNo(a, "RECH");
    }
    Date date() { return vok::date(get(a_, date_)); }
    void read(Line& l) {
        l.date = date();
        l.artnr = text(get(a_, artnr_));
        l.grupp = text(get(a_, grupp_));
        l.artikel = text(get(a_, artikel_));
        l.rech = rech_ ? text(get(a_, rech_)) : std::string();
        l.preis = num(get(a_, preis_));
        l.steuer = num(get(a_, steuer_));
        l.stink = logical(get(a_, stink_));
        l.rbte = rbte_ ? num(get(a_, rbte_)) : 0.0;
        l.anzal = num(get(a_, anzal_));
    }

  private:
    tbl::WorkArea& a_;
    Source source_;
    int date_, artnr_, grupp_, artikel_, preis_, steuer_, stink_, anzal_;
    int rbte_ = 0, rech_ = 0;
};

class Run {
  public:
    Run(const RunRequest& r, RunView& v)
        : req_(r), view_(v), ws_(tbl::workspace()), art_(ws_.area(kArtArea)) {}

    RunResult go();

  private:
    void journalPass(const Pass& pass);
    void sum(const Line& l, Source source);
    void refreshWindow(int passArea);
    void storePass();
    tbl::WorkArea& select(int area) {
        ws_.select(area);
        return ws_.current();
    }

    const RunRequest& req_;
    RunView& view_;
    tbl::Workspace& ws_;
    tbl::WorkArea& art_;
    bool retry_ = true;
    long count_ = 0;
    long progress_ = 0;
    double nStueck_ = 0;
    double nNetto_ = 0;
};

RunResult Run::go() {
    select(kArtArea).zap();
    view_.refreshBrowse();
    view_.progressRange(1, 10, 2000);
    view_.phase("Rechnungen werden ausgewertet");
    view_.hint("Abbruch  ESC");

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
            view_.hint("Haupt-Journal nicht gefunden!");
        }
    }
    view_.phase("Kassenjournal wird ausgewertet");
    journalPass({Source::TillJournal, kAreaF1, "KDAT"});

    if (retry_ && ws_.area(kAreaD1).used()) {
        storePass();
    } else if (retry_) {
        view_.hint("Lager konnte nicht geöffnet werden, Auswertung nicht komplett!");
    }

    select(kArtArea);
    if (!retry_) {
        view_.hint("");
        art_.zap();
    }
    art_.setOrder(1);
    art_.goTop();
    view_.refreshBrowse();
    if (!art_.eof()) art_.fieldPut("KNUMM", Value(nStueck_));
    art_.commit();
    view_.status(
        runStatusText(req_.from, req_.to, nStueck_, nNetto_, static_cast<long>(art_.lastRec())));
    view_.progress(2000);
    return {retry_, count_, nStueck_, nNetto_};
}

void Run::journalPass(const Pass& pass) {
    tbl::WorkArea& a = select(pass.area);
    a.setOrder(1);
    a.seek(Value(plat::DTOS(req_.from)), true);
    LineReader reader(a, pass);
    Line line;
    while (retry_ && !a.eof() && reader.date() <= req_.to) {
        if (a.deleted()) {  // the back office removed the line: not a sale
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
            refreshWindow(pass.area);
        }
        reader.read(line);
        if (!zem::lineSkipped(pass.source, line.artnr, line.grupp, line.rech, req_.article,
                              req_.group)) {
            sum(line, pass.source);
        }
        select(pass.area);
        a.skip(1);
    }
}

void Run::refreshWindow(int passArea) {
    select(kArtArea);
    view_.status(runStatusText(req_.from, req_.to, nStueck_, nNetto_, count_));
    art_.goTop();
    view_.refreshBrowse();
    select(passArea);
}

void Run::sum(const Line& l, Source source) {
    const zem::UnitPrices p = zem::unitPrices(source, l.preis, l.steuer, l.stink, l.rbte);
    const zem::SumKey k = zem::sumKey(l.artnr, l.artikel);
    select(kArtArea);
    if (!art_.seek(Value(plat::PADR(k.key, 13)))) {
        art_.append();
        art_.fieldPut("ARTNR", Value(k.key));
        art_.fieldPut("AGRUP", Value(l.grupp));
        art_.fieldPut("ARTBE", Value(k.text));
        art_.fieldPut("DATA", Value(req_.from));
        art_.fieldPut("DATB", Value(req_.to));
        art_.fieldPut("STEUER", Value(l.steuer));
    }
    art_.fieldPut("PREIS", Value(num(art_.fieldGet("PREIS")) + p.gross * l.anzal));
    art_.fieldPut("EKPRE", Value(num(art_.fieldGet("EKPRE")) + p.net * l.anzal));
    art_.fieldPut("ANZAL", Value(num(art_.fieldGet("ANZAL")) + l.anzal));
    art_.fieldPut("DATUM", Value(l.date));
    nStueck_ += l.anzal;
    nNetto_ += p.net * l.anzal;
}

void Run::storePass() {
    view_.phase("Auswertung wird aktualisiert !");
    tbl::WorkArea& d1 = select(kAreaD1);
    d1.setOrder(1);
    d1.goTop();
    select(kArtArea);
    art_.setOrder(0);
    art_.goTop();
    view_.progressRange(1, 1, static_cast<long>(art_.lastRec()));
    while (!art_.eof()) {
        view_.progress(static_cast<long>(art_.recno()));
        const std::string artnr = text(art_.fieldGet("ARTNR"));
        if (d1.seek(Value(artnr))) {
            art_.fieldPut("LFNAME", Value(text(d1.fieldGet("LIFERANT"))));
            art_.fieldPut("LFARTN", Value(text(d1.fieldGet("LIBNR1"))));
            art_.fieldPut("RFLNUM", Value(text(d1.fieldGet("LIBNR1"))));
            art_.fieldPut("BEST", Value(num(d1.fieldGet("ZUGA")) - num(d1.fieldGet("ABGA"))));
            art_.fieldPut("EANNR", Value(text(d1.fieldGet("ARTNUM"))));
            art_.fieldPut("ARTTX", Value(text(d1.fieldGet("TEX1"))));
            if (req_.storePrice) {
                art_.fieldPut("PREIS",
                              Value(num(d1.fieldGet("PREIS")) * num(art_.fieldGet("ANZAL"))));
            }
        }
        art_.fieldPut("EMONAT", Value(plat::STR(plat::MONTH(date(art_.fieldGet("DATA"))), 2)));
        art_.skip(1);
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
