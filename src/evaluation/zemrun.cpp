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
//  - Speed: the lines are read straight from the record bytes the table engine holds (texts as
//    views, plain numbers parsed here, anything unusual through the engine's own reading), and
//    the sums live in memory between window refreshes: no system call per journal line.
#include "evaluation/zemrun.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

constexpr std::size_t kKeyWidth = 13;  // ZEMART's ARTNR

double num(const Value& v) { return v.isNumber() ? v.number() : 0.0; }

// A field of the area's table by name; a missing one goes through the engine's error and, when
// the user ignores it, reads as blank.
const tbl::FieldInfo* fieldOf(tbl::WorkArea& a, std::string_view name) {
    const int n = a.fieldPos(name);
    if (n == 0) {
        a.fieldGet(name);
        return nullptr;
    }
    return &a.table().fields()[static_cast<std::size_t>(n - 1)];
}

struct Pass {
    Source source;
    int area;
    const char* dateField;
};

// The fields of one journal line, read from the current record's bytes.
class LineReader {
  public:
    LineReader(tbl::WorkArea& a, const Pass& pass) : a_(a) {
        date_ = fieldOf(a, pass.dateField);
        artnr_ = fieldOf(a, "ARTNR");
        grupp_ = fieldOf(a, "GRUPP");
        artikel_ = fieldOf(a, "ARTIKEL");
        preis_ = fieldOf(a, "PREIS");
        steuer_ = fieldOf(a, "STEUER");
        stink_ = fieldOf(a, "STINK");
        anzal_ = fieldOf(a, "ANZAL");
        if (pass.source == Source::Invoices || pass.source == Source::DeliveryNotes)
            rbte_ = fieldOf(a, "RBTE");
        if (pass.source == Source::DeliveryNotes) rech_ = fieldOf(a, "RECH");
    }
    // Called on each new record: the bytes stay put until the area moves.
    void load() { rec_ = a_.table().buffer(); }
    bool deleted() const { return rec_[0] == '*'; }
    std::string_view date() const { return text(date_); }
    std::string_view artnr() const { return text(artnr_); }
    std::string_view grupp() const { return text(grupp_); }
    std::string_view artikel() const { return text(artikel_); }
    std::string_view rech() const { return text(rech_); }
    double preis() const { return number(preis_); }
    double steuer() const { return number(steuer_); }
    double rbte() const { return number(rbte_); }
    double anzal() const { return number(anzal_); }
    bool stink() const {
        if (!stink_) return false;
        const char c = rec_[stink_->offset];
        return c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }

  private:
    std::string_view text(const tbl::FieldInfo* f) const {
        return f ? std::string_view(rec_ + f->offset, static_cast<std::size_t>(f->width))
                 : std::string_view();
    }
    double number(const tbl::FieldInfo* f) const {
        if (!f) return 0;
        double v;
        if (f->type == 'N' && zem::plainNumber(text(f), v)) return v;
        return num(tbl::DbfFile::decode(*f, rec_));
    }

    tbl::WorkArea& a_;
    const char* rec_ = nullptr;
    const tbl::FieldInfo *date_, *artnr_, *grupp_, *artikel_, *preis_, *steuer_, *stink_,
        *anzal_;
    const tbl::FieldInfo* rbte_ = nullptr;
    const tbl::FieldInfo* rech_ = nullptr;
};

// ZEMART's summed records in memory, in the order the table gets them, with the values their
// fields hold; written into the table by write().
class Sums {
  public:
    struct Record {
        std::array<char, kKeyWidth> key;
        std::uint32_t recno = 0;  // 0 until written
        bool dirty = false;
        double preis = 0, ekpre = 0, anzal = 0;
        std::array<char, 8> datum{};
        std::string agrup, artbe;
        double steuer = 0;
        // From the store pass.
        bool stored = false;  // found in the store
        Value lfname, libnr1, eannr, arttx;
        double best = 0;
        std::optional<double> storePreis;
        std::string emonat;  // empty: not set
    };

    void clear() {
        records_.clear();
        slots_.assign(slots_.size(), -1);
    }
    // The record of a key (padded or cut to ARTNR's width); null when there is none.
    Record* find(const std::array<char, kKeyWidth>& key) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = hash(key) & mask();; i = (i + 1) & mask()) {
            const int s = slots_[i];
            if (s < 0) return nullptr;
            Record& r = records_[static_cast<std::size_t>(s)];
            if (r.key == key) return &r;
        }
    }
    Record& add(const std::array<char, kKeyWidth>& key) {
        if ((records_.size() + 1) * 2 > slots_.size()) grow();
        records_.push_back({});
        records_.back().key = key;
        place(records_.size() - 1);
        return records_.back();
    }
    std::vector<Record>& records() { return records_; }

  private:
    std::size_t mask() const { return slots_.size() - 1; }
    static std::size_t hash(const std::array<char, kKeyWidth>& k) {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, k.data(), 8);
        std::memcpy(&b, k.data() + 8, kKeyWidth - 8);
        const std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
    void place(std::size_t index) {
        std::size_t i = hash(records_[index].key) & mask();
        while (slots_[i] >= 0) i = (i + 1) & mask();
        slots_[i] = static_cast<int>(index);
    }
    void grow() {
        slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, -1);
        for (std::size_t r = 0; r < records_.size(); ++r) place(r);
    }

    std::vector<Record> records_;
    std::vector<int> slots_;
};

std::array<char, kKeyWidth> padKey(std::string_view s) {
    std::array<char, kKeyWidth> k;
    k.fill(' ');
    std::memcpy(k.data(), s.data(), std::min(s.size(), kKeyWidth));
    return k;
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
    // ZEMART's three summed fields and how each rounds what is stored into it.
    struct SumField {
        const tbl::FieldInfo* info = nullptr;
        zem::FieldRounding rounding{10, 2};
    };
    void journalPass(const Pass& pass);
    void sum(const LineReader& l, Source source);
    SumField sumField(std::string_view name);
    void addTo(double& stored, double x, const SumField& f, const Sums::Record& r);
    bool refreshDue();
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
    long count_ = 0;
    long progress_ = 0;
    double nStueck_ = 0;
    double nNetto_ = 0;
};

RunResult Run::go() {
    select(kArtArea).zap();
    preis_ = sumField("PREIS");
    ekpre_ = sumField("EKPRE");
    anzal_ = sumField("ANZAL");
    view_.refreshBrowse();
    lastRefresh_ = std::chrono::steady_clock::now();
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

    select(kArtArea);
    if (retry_ && ws_.area(kAreaD1).used()) {
        storePass();
    } else if (retry_) {
        view_.hint("Lager konnte nicht geöffnet werden, Auswertung nicht komplett!");
    }
    if (retry_) write();

    select(kArtArea);
    if (!retry_) {
        view_.hint("");
        art_.zap();
        sums_.clear();
    }
    art_.setOrder(1);
    art_.goTop();
    view_.refreshBrowse();
    if (!art_.eof()) art_.fieldPut("KNUMM", Value(nStueck_));
    art_.commit();
    view_.status(runStatusText(req_.from, req_.to, nStueck_, nNetto_,
                               static_cast<long>(art_.lastRec())));
    view_.progress(2000);
    return {retry_, count_, nStueck_, nNetto_};
}

void Run::journalPass(const Pass& pass) {
    tbl::WorkArea& a = select(pass.area);
    a.setOrder(1);
    a.seek(Value(plat::DTOS(req_.from)), true);
    LineReader line(a, pass);
    while (retry_ && !a.eof()) {
        line.load();
        const std::string_view d = line.date();
        // Bytewise first: DTOS texts sort as their dates do.
        if (d > std::string_view(toText_) && Date::fromDtos(d) > req_.to) break;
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
            line.load();  // the window may have read through the tables
        }
        if (!zem::lineSkipped(pass.source, line.artnr(), line.grupp(), line.rech(), article_,
                              group_)) {
            sum(line, pass.source);
        }
        a.skip(1);
    }
}

void Run::sum(const LineReader& l, Source source) {
    const double preis = l.preis(), steuer = l.steuer(), anzal = l.anzal();
    const zem::UnitPrices p = zem::unitPrices(source, preis, steuer, l.stink(),
                                              source == Source::Invoices ||
                                                      source == Source::DeliveryNotes
                                                  ? l.rbte()
                                                  : 0.0);
    const zem::SumKey k = zem::sumKey(l.artnr(), l.artikel());
    const auto key = padKey(k.key);
    Sums::Record* r = sums_.find(key);
    if (!r) {
        r = &sums_.add(key);
        r->agrup.assign(l.grupp());
        r->artbe.assign(k.text);
        r->steuer = steuer;
    }
    r->dirty = true;
    addTo(r->preis, p.gross * anzal, preis_, *r);
    addTo(r->ekpre, p.net * anzal, ekpre_, *r);
    addTo(r->anzal, anzal, anzal_, *r);
    const std::string_view d = l.date();
    std::memcpy(r->datum.data(), d.data(), std::min(d.size(), r->datum.size()));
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
void Run::addTo(double& stored, double x, const SumField& f, const Sums::Record& r) {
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
    art_.goTo(r.recno);
    const int n = art_.fieldPos(f.info->name);
    art_.fieldPut(n, Value(stored + x));
    stored = num(art_.fieldGet(n));
    select(area);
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
    for (Sums::Record& r : sums_.records()) {
        if (!r.dirty) continue;
        if (r.recno == 0) {
            art_.append();
            art_.fieldPut("ARTNR", Value(std::string(r.key.data(), r.key.size())));
            art_.fieldPut("AGRUP", Value(r.agrup));
            art_.fieldPut("ARTBE", Value(r.artbe));
            art_.fieldPut("DATA", Value(req_.from));
            art_.fieldPut("DATB", Value(req_.to));
            art_.fieldPut("STEUER", Value(r.steuer));
            r.recno = art_.recno();
        } else {
            art_.goTo(r.recno);
        }
        art_.fieldPut("PREIS", Value(r.storePreis ? *r.storePreis : r.preis));
        art_.fieldPut("EKPRE", Value(r.ekpre));
        art_.fieldPut("ANZAL", Value(r.anzal));
        art_.fieldPut("DATUM",
                      Value(Date::fromDtos(std::string_view(r.datum.data(), r.datum.size()))));
        if (r.stored) {
            art_.fieldPut("LFNAME", r.lfname);
            art_.fieldPut("LFARTN", r.libnr1);
            art_.fieldPut("RFLNUM", r.libnr1);
            art_.fieldPut("BEST", Value(r.best));
            art_.fieldPut("EANNR", r.eannr);
            art_.fieldPut("ARTTX", r.arttx);
        }
        if (!r.emonat.empty()) art_.fieldPut("EMONAT", Value(r.emonat));
        r.dirty = false;
    }
}

// Supplier, stock, store text and the month for every record, in record order. The store data
// join the sums in memory, so each record is written once more at the end, not twice.
void Run::storePass() {
    view_.phase("Auswertung wird aktualisiert !");
    tbl::WorkArea& d1 = select(kAreaD1);
    d1.setOrder(1);
    d1.goTop();
    select(kArtArea);
    auto& records = sums_.records();
    view_.progressRange(1, 1, static_cast<long>(records.size()));
    const std::string emonat = plat::STR(plat::MONTH(req_.from), 2);
    long recno = 0;
    for (Sums::Record& r : records) {
        view_.progress(++recno);
        // All 13 characters, trailing blanks included; a longer store key that begins with them
        // counts as found.
        if (d1.seek(Value(std::string(r.key.data(), r.key.size())))) {
            r.stored = true;
            r.lfname = d1.fieldGet("LIFERANT");
            r.libnr1 = d1.fieldGet("LIBNR1");
            r.best = num(d1.fieldGet("ZUGA")) - num(d1.fieldGet("ABGA"));
            r.eannr = d1.fieldGet("ARTNUM");
            r.arttx = d1.fieldGet("TEX1");
            if (req_.storePrice) r.storePreis = num(d1.fieldGet("PREIS")) * r.anzal;
        }
        r.emonat = emonat;
        r.dirty = true;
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
