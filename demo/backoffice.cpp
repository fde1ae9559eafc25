/*
 * Generates a repeatable demo data set for a photo shop's back office as dBase tables: two stock
 * tables, a till journal, a main journal, invoice and delivery-note tables, their NTX indexes and
 * a branch registry. One seeded Random makes every random choice, so the call order in
 * writeBackOffice fixes the output: catalogue, both stock tables, the four journals, then the
 * indexes. Each journal spreads its line count over the period's open days with share, and
 * saleLine supplies the content of each row. writeDemo writes a main and a branch data set and
 * links drive letters to their folders.
 */
#include "demo/backoffice.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/codepage/codepage.h"
#include "platform/table/keyexpr.h"
#include "platform/table/ntx.h"
#include "platform/value/value.h"

namespace demo {

using plat::Date;
using plat::Value;
using plat::table::DbfFile;
using plat::table::FieldSpec;
using plat::table::OpenMode;

namespace {

// SplitMix64: the same numbers on every compiler, unlike the std distributions.
class Random {
  public:
    explicit Random(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        // Each call adds a fixed increment to the state, then scrambles the sum with two
        // xor-shift-and-multiply rounds and a final xor-shift, so equal seeds give equal
        // sequences.
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Takes the remainder, so n must be positive; n of zero divides by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Both ends are inclusive: between(5, 120) has 116 possible results.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // below(100) lies in 0..99, so chance(0) is never true and chance(100) is always true.
    bool chance(int percent) { return below(100) < percent; }

  private:
    std::uint64_t s_;
};

// tax is a percentage and supplier is an index into suppliers().
struct Group {
    const char* code;
    double tax;
    // Converted to cents in catalogue, so the final price may pass priceTo by under a euro.
    int priceFrom;  // whole euros, gross
    int priceTo;
    int supplier;
    std::vector<const char*> names;  // UTF-8
};

const std::vector<Group>& groups() {
    static const std::vector<Group> g = {
        {"FI10",
         19,
         4,
         14,
         0,
         {"Farbfilm 200 ASA 24 Aufn.", "Farbfilm 400 ASA 36 Aufn.", "Schwarzweißfilm 400 ASA",
          "Diafilm 100 ASA 36 Aufn.", "Rollfilm 120 Farbe"}},
        {"FI20",
         19,
         9,
         25,
         0,
         {"Sofortbildfilm Farbe 10 Bl.", "Sofortbildfilm Schwarzweiß",
          "Sofortbildfilm Mini Doppelpack"}},
        {"KA10",
         19,
         12,
         399,
         1,
         {"Kompaktkamera 20 MP silber", "Einwegkamera 27 Aufn. mit Blitz",
          "Unterwasser-Einwegkamera", "Sofortbildkamera weiß"}},
        {"KA20",
         19,
         450,
         1899,
         1,
         {"Systemkamera Gehäuse", "Spiegelreflex-Set 18-55 mm", "Camcorder Full-HD"}},
        {"OB10",
         19,
         89,
         1200,
         2,
         {"Objektiv 50 mm 1:1,8", "Zoomobjektiv 70-300 mm", "Weitwinkel 10-18 mm",
          "Makro-Zwischenringe"}},
        {"ZU10",
         19,
         5,
         129,
         3,
         {"Kameratasche Größe M", "Stativ Aluminium 3-Wege-Kopf", "Reinigungsset Optik",
          "Displayschutzfolie", "Fernauslöser Funk", "Gegenlichtblende 58 mm", "UV-Filter 52 mm",
          "Trageriemen Leder braun"}},
        {"BA10",
         19,
         3,
         39,
         4,
         {"Batterie AA Alkaline 4er", "Batterie AAA Alkaline 4er", "Knopfzelle CR2032",
          "Lithium-Batterie CR123A", "Akku-Ladegerät Schnell", "Ersatzakku für Kamera"}},
        {"SP10",
         19,
         8,
         79,
         5,
         {"SD-Karte 32 GB", "SD-Karte 64 GB", "microSD 128 GB mit Adapter", "USB-Stick 64 GB",
          "Kartenleser USB-C"}},
        {"RA10",
         19,
         6,
         89,
         6,
         {"Bilderrahmen Eiche 13x18", "Bilderrahmen Buche 20x30", "Wechselrahmen 30x40 Glas",
          "Passepartout weiß 24x30", "Galerierahmen schwarz 50x70", "Bilderrahmen Nussbaum 10x15"}},
        {"AL10",
         19,
         4,
         59,
         7,
         {"Fotoalbum Leinen grün", "Einsteckalbum 200 Fotos", "Hochzeitsalbum weiß",
          "Kinderalbum Bär", "Fotoecken selbstklebend", "Spiralalbum schwarz"}},
        {"BU10",
         7,
         9,
         49,
         8,
         {"Fachbuch Fotografie für Anfänger", "Bildband Nordseeküste", "Kalender Landschaften",
          "Ratgeber Bildbearbeitung"}},
    };
    return g;
}

const std::vector<const char*>& suppliers() {
    static const std::vector<const char*> s = {
        "Fotovertrieb Müller", "Kamera-Großhandel Nord", "Optik Wagner KG",
        "Zubehör Schäfer",     "Batterie-Union Süd",     "Digital-Depot GmbH",
        "Rahmenwerk Höß",      "Albenfabrik Jäger",      "Verlag Bücherstube"};
    return s;
}

const std::vector<const char*>& variants() {
    static const std::vector<const char*> v = {"", " 2er-Pack", " B-Ware"};
    return v;
}

// Photo orders go into the till journal under their envelope numbers, never into the store.
const std::vector<const char*>& photoTexts() {
    static const std::vector<const char*> t = {"Abzüge 10x15 glänzend", "Vergrößerung 20x30",
                                               "Passbilder 4 Stück",    "Fotobuch A4 Hardcover",
                                               "Poster 50x70 matt",     "Fotoleinwand 40x60",
                                               "Digitalisierung Dias",  "Abzüge 13x18 seidenmatt"};
    return t;
}

struct Article {
    std::string number;
    std::string text;  // OEM
    std::string group;
    double tax;
    double price;  // gross
    int supplier;
};

std::string oem(const char* utf8) { return plat::utf8ToOem(utf8); }

// Weights alternate 1 and 3 from the first digit; for "400000000000" the sum is 4, so the check
// digit is (10 - 4) % 10 = 6. The input needs at least twelve digit characters.
std::string ean13(const std::string& twelve) {
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string digits(Random& r, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + r.below(10));
    return s;
}

// Each name yields its plain article plus each non-empty variant kept at 40%, so the article count
// depends on the seed.
std::vector<Article> catalogue(Random& r) {
    std::vector<Article> list;
    int internal = 100001;
    for (const Group& g : groups()) {
        for (const char* name : g.names) {
            for (const char* variant : variants()) {
                // The empty variant fails *variant, so the plain article is always kept.
                if (*variant && !r.chance(40)) continue;
                Article a;
                // German EANs; every eighth article has the shop's own short number, a few of
                // which begin with 2 (ordinary articles, not photo work).
                if (r.chance(12)) {
                    // Short numbers count up from 100001; with the 100000 offset one becomes
                    // 200001, which starts with 2.
                    a.number = std::to_string(r.chance(30) ? internal + 100000 : internal);
                    ++internal;
                } else {
                    a.number = ean13((r.chance(70) ? "400" : "401") + digits(r, 9));
                }
                a.text = oem(name) + oem(variant);
                a.group = g.code;
                a.tax = g.tax;
                // A random cent amount in the group's range is cut to whole euros and ends in .95
                // or .99: 12.34 becomes 12.95 or 12.99.
                a.price = r.between(g.priceFrom * 100, g.priceTo * 100) / 100.0;
                a.price = static_cast<int>(a.price) + (r.chance(60) ? 0.95 : 0.99);
                a.supplier = g.supplier;
                list.push_back(std::move(a));
            }
        }
    }
    return list;
}

// Rounds half away from zero to cents: -1.237 gives -123.7 - 0.5 = -124.2, truncated to -124, so
// -1.24.
double round2(double v) {
    return static_cast<double>(static_cast<long long>(v * 100 + (v < 0 ? -0.5 : 0.5))) / 100;
}

// Opens a freshly created table exclusively for writing.
std::unique_ptr<DbfFile> createTable(const std::filesystem::path& file,
                                     const std::vector<FieldSpec>& fields) {
    // Creates the file, then reopens it exclusively; a null handle becomes a runtime_error naming
    // the file.
    DbfFile::create(file, fields);
    auto t = DbfFile::open(file, OpenMode::Exclusive);
    if (!t) throw std::runtime_error("cannot open " + file.string());
    return t;
}

// Fluent record builder: begin appends a record, each set writes one field by name, and end
// flushes it. Calls must come in that order for each record.
class Writer {
  public:
    explicit Writer(DbfFile& t) : t_(t) {}
    Writer& begin() {
        t_.append();
        return *this;
    }
    Writer& set(std::string_view field, Value v) {
        t_.put(t_.fieldIndex(field), v);
        return *this;
    }
    void end() { t_.flush(); }

  private:
    DbfFile& t_;
};

// The days of the period on which the shop is open.
std::vector<Date> openDays(const Options& o) {
    int y = o.untilYear, m = o.untilMonth;
    if (y == 0) {
        const Date t = plat::today();
        y = t.year();
        m = t.month();
    }
    int fy = y, fm = m - (o.months - 1);
    // Borrows years for the start month: months 3 ending in February gives fm = 0, so December of
    // the year before.
    while (fm < 1) {
        fm += 12;
        --fy;
    }
    const Date first = Date::fromYmd(fy, fm, 1);
    // The day before the first of the next month, so month lengths and leap years need no table.
    const Date last =
        (m == 12 ? Date::fromYmd(y + 1, 1, 1) : Date::fromYmd(y, m + 1, 1)).addDays(-1);
    std::vector<Date> days;
    for (Date d = first; d <= last; d = d.addDays(1)) {
        // 1970-01-01 was a Thursday: day number 3 (mod 7) is a Sunday.
        if (((d.dayNumber() % 7) + 7) % 7 != 3) days.push_back(d);
    }
    return days;
}

// How many of `total` lines fall on day i of n, spread evenly.
std::int64_t share(std::int64_t total, std::size_t i, std::size_t n) {
    const auto a = static_cast<std::int64_t>(i), b = static_cast<std::int64_t>(n);
    return (a + 1) * total / b - a * total / b;
}

// 70% ones, 20% twos and 10% from 3 to 10.
int quantity(Random& r) {
    const int p = r.below(100);
    if (p < 70) return 1;
    if (p < 90) return 2;
    return r.between(3, 10);
}

// One sales line, common to all four journals.
struct Line {
    std::string artnr, group, text;
    double price = 0;  // gross unit price
    double tax = 19;
    double qty = 1;
};

Line saleLine(Random& r, const std::vector<Article>& arts, bool tillJournal) {
    Line l;
    const int p = r.below(1000);
    if (p < 10) {
        // A text-only line: counted by the run, never summed.
        static const char* const texts[] = {"Versandkosten", "Reparaturannahme",
                                            "Gutschein eingelöst", "Porto und Verpackung"};
        l.text = oem(texts[r.below(4)]);
        l.group = "";
        l.price = r.between(200, 1500) / 100.0;
        // Leaves artnr empty and keeps the defaults of quantity 1 and 19% tax.
        return l;
    }
    if (tillJournal && p < 90) {
        // Photo work: in-store EAN "2..." (13 digits) or Codabar "C......C" (8 characters).
        l.group = "FA10";
        l.text = oem(
            photoTexts()[static_cast<std::size_t>(r.below(static_cast<int>(photoTexts().size())))]);
        l.price = r.between(150, 4990) / 100.0;
        // p below 60 gives a 13-digit EAN starting with 2; p from 60 to 89 gives an
        // eight-character C-framed code.
        l.artnr = p < 60 ? ean13("2" + digits(r, 11)) : "C" + digits(r, 6) + "C";
        return l;
    }
    if (tillJournal && p < 95) {
        // Look-alikes of photo work that stay ordinary articles.
        l.group = "FA10";
        l.text = oem("Fotoauftrag Nachbestellung");
        l.price = r.between(150, 990) / 100.0;
        // p 90..92 frames seven digits, nine characters in all, and p 93..94 gives a
        // five-character number starting with 2.
        l.artnr = p < 93 ? "C" + digits(r, 7) + "C" : "2" + digits(r, 4);
        return l;
    }
    // Cheap articles sell more often.
    const Article* a = &arts[static_cast<std::size_t>(r.below(static_cast<int>(arts.size())))];
    const Article* b = &arts[static_cast<std::size_t>(r.below(static_cast<int>(arts.size())))];
    // Keeping the cheaper of two uniform picks tilts sales toward low prices.
    if (b->price < a->price) a = b;
    l.artnr = a->number;
    l.group = a->group;
    l.text = a->text;
    l.price = a->price;
    l.tax = a->tax;
    l.qty = quantity(r);
    // Only till lines can turn negative: about 1% of their article lines become a return of one
    // unit.
    if (tillJournal && r.chance(1)) l.qty = -1;  // a return
    return l;
}

// Strips tax from a gross price: 11.95 at 19% gives 10.042, stored as 10.04.
double netOf(double gross, double tax) { return round2(gross / (100 + tax) * 100); }

// One stock record per catalogue article. Receipts are 5..120 times stockFactor and issues never
// exceed receipts. The purchase price is 60% of the net sale price.
void writeStore(const std::filesystem::path& file, const std::vector<Article>& arts, Random& r,
                int stockFactor) {
    auto t = createTable(file, lagerFields());
    Writer w(*t);
    for (const Article& a : arts) {
        const int in = r.between(5, 120) * stockFactor;
        const int out = r.between(0, in);
        char libnr[16];
        // The supplier index picks the first letter: supplier 2 gives 'C'. Five padded digits make
        // a nine-character number for a 13-wide field.
        std::snprintf(libnr, sizeof libnr, "%c%c-%05d", 'A' + a.supplier, 'A' + r.below(26),
                      r.between(1000, 99999));
        w.begin()
            .set("ARTNUM", a.number)
            .set("TEX1", a.text)
            .set("TEX2", std::string())
            .set("GRUPP", a.group)
            .set("LIFERANT", oem(suppliers()[static_cast<std::size_t>(a.supplier)]))
            .set("LIBNR1", std::string(libnr))
            .set("EKPREIS", round2(netOf(a.price, a.tax) * 0.6))
            .set("PREIS", a.price)
            .set("STEUER", a.tax)
            .set("ZUGA", in)
            .set("ABGA", out)
            .set("MINBEST", r.between(0, 10))
            .end();
    }
}

// Pads with leading zeros to width and never cuts: (42, 5) gives "00042", (123456, 5) gives
// "123456".
std::string padNumber(long long n, int width) {
    std::string s = std::to_string(n);
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))),
                       '0') +
           s;
}

}  // namespace

// Each spec lists field name, type letter, width and decimals, in dBase fashion.
std::vector<FieldSpec> kjournFields() {
    return {{"KDAT", 'D', 8, 0},     {"KZEIT", 'C', 5, 0},  {"KASSE", 'C', 2, 0},
            {"BONNR", 'N', 6, 0},    {"ARTNR", 'C', 13, 0}, {"GRUPP", 'C', 4, 0},
            {"ARTIKEL", 'C', 40, 0}, {"ANZAL", 'N', 8, 2},  {"PREIS", 'N', 10, 2},
            {"STEUER", 'N', 5, 2},   {"STINK", 'L', 1, 0},  {"VERK", 'C', 3, 0},
            {"ZAHLART", 'C', 1, 0}};
}

std::vector<FieldSpec> hjournFields() {
    return {{"KDAT", 'D', 8, 0},   {"BELEG", 'C', 10, 0},   {"ARTNR", 'C', 13, 0},
            {"GRUPP", 'C', 4, 0},  {"ARTIKEL", 'C', 40, 0}, {"ANZAL", 'N', 8, 2},
            {"PREIS", 'N', 10, 2}, {"STEUER", 'N', 5, 2},   {"STINK", 'L', 1, 0},
            {"KONTO", 'C', 6, 0}};
}

std::vector<FieldSpec> rechdatFields() {
    return {{"RECHNR", 'C', 8, 0},   {"POS", 'N', 3, 0},    {"KDNR", 'C', 8, 0},
            {"DATUM", 'D', 8, 0},    {"ARTNR", 'C', 13, 0}, {"GRUPP", 'C', 4, 0},
            {"ARTIKEL", 'C', 40, 0}, {"ANZAL", 'N', 8, 2},  {"PREIS", 'N', 10, 2},
            {"RBTE", 'N', 5, 2},     {"STEUER", 'N', 5, 2}, {"STINK", 'L', 1, 0}};
}

std::vector<FieldSpec> lieferFields() {
    return {{"LIEFNR", 'C', 8, 0},   {"POS", 'N', 3, 0},    {"KDNR", 'C', 8, 0},
            {"DATUM", 'D', 8, 0},    {"ARTNR", 'C', 13, 0}, {"GRUPP", 'C', 4, 0},
            {"ARTIKEL", 'C', 40, 0}, {"ANZAL", 'N', 8, 2},  {"PREIS", 'N', 10, 2},
            {"RBTE", 'N', 5, 2},     {"STEUER", 'N', 5, 2}, {"STINK", 'L', 1, 0},
            {"RECH", 'C', 8, 0}};
}

std::vector<FieldSpec> lagerFields() {
    return {{"ARTNUM", 'C', 13, 0},  {"TEX1", 'C', 40, 0},     {"TEX2", 'C', 40, 0},
            {"GRUPP", 'C', 4, 0},    {"LIFERANT", 'C', 20, 0}, {"LIBNR1", 'C', 13, 0},
            {"EKPREIS", 'N', 10, 2}, {"PREIS", 'N', 10, 2},    {"STEUER", 'N', 5, 2},
            {"ZUGA", 'N', 10, 2},    {"ABGA", 'N', 10, 2},     {"MINBEST", 'N', 6, 0}};
}

std::vector<FieldSpec> filpfadFields() {
    return {{"FILNR", 'C', 4, 0},
            {"FILNAME", 'C', 30, 0},
            {"ZEMNUM", 'C', 6, 0},
            {"FILPFAD", 'C', 60, 0},
            {"OUTPUT", 'C', 12, 0}};
}

// Each entry names the index file, its table and the key expression, which writeBackOffice turns
// into NAME.NTX over TABLE.DBF. DTOS keys sort dates chronologically as text.
const std::vector<IndexFile>& backOfficeIndexes() {
    static const std::vector<IndexFile> list = {
        {"KDAT", "KJOURN", "DTOS(KDAT)"},    {"HJOURN", "HJOURN", "DTOS(KDAT)"},
        {"RDDAT", "RECHDAT", "DTOS(DATUM)"}, {"LDAT", "LIEFER", "DTOS(DATUM)"},
        {"MLAGER", "MLAGER", "ARTNUM"},      {"ZLAGER", "ZLAGER", "ARTNUM"}};
    return list;
}

// Opens the table exclusively, parses the key against its fields, then builds the NTX from the
// key's type, size and decimals.
void buildIndex(const std::filesystem::path& table, const std::filesystem::path& index,
                const std::string& key) {
    auto t = DbfFile::open(table, OpenMode::Exclusive);
    if (!t) throw std::runtime_error("cannot open " + table.string());
    const auto expr = plat::table::KeyExpr::parse(
        key, *t, "", [](const std::string&) { return false; }, index, "DBCREATEINDEX");
    plat::table::NtxSpec spec;
    spec.keyExpr = key;
    spec.keyType = expr.type();
    spec.keySize = expr.size();
    spec.keyDec = expr.dec();
    const std::uint32_t count = t->recordCount();
    std::uint32_t r = 0;
    // The builder pulls keys through this callback: each call loads the next record from 1 up,
    // evaluates the key into k and reports the record number; false after the last record ends the
    // stream, so an empty table gives an empty index.
    plat::table::NtxFile::create(index, spec, [&](std::string& k, std::uint32_t& recno) {
        if (r == count) return false;
        t->load(++r);
        expr.evaluate(*t, k);
        recno = r;
        return true;
    });
}

// Returns the clamped line count; a negative options.lines writes empty journals.
std::int64_t writeBackOffice(const std::filesystem::path& folder, const Options& options) {
    std::filesystem::create_directories(folder);
    Random r(options.seed);
    const std::vector<Article> arts = catalogue(r);
    // Both stock tables share one catalogue, so their article numbers match, but ZLAGER draws
    // fresh stock figures scaled by four.
    writeStore(folder / "MLAGER.DBF", arts, r, 1);
    writeStore(folder / "ZLAGER.DBF", arts, r, 4);

    const std::vector<Date> days = openDays(options);
    const std::int64_t n = std::max<std::int64_t>(options.lines, 0);
    // Till 55%, invoices 20% and delivery notes 10%, with the main journal taking the rest plus
    // rounding: 1000 lines give 550, 200, 100 and 150; 7 lines give 3, 1, 0 and 3.
    const std::int64_t nTill = n * 55 / 100, nInv = n * 20 / 100, nNote = n * 10 / 100;
    const std::int64_t nMain = n - nTill - nInv - nNote;

    {
        auto t = createTable(folder / "KJOURN.DBF", kjournFields());
        Writer w(*t);
        long long bon = 0;
        for (std::size_t d = 0; d < days.size(); ++d) {
            const std::int64_t k = share(nTill, d, days.size());
            for (std::int64_t i = 0; i < k; ++i) {
                // A day's first line always opens a receipt, later lines do so at 45%; the number
                // wraps from 999999 back to 1 to fit the six-digit field.
                if (i == 0 || r.chance(45)) bon = bon % 999999 + 1;
                const int minute =
                    9 * 60 + static_cast<int>(i * 570 / std::max<std::int64_t>(k, 1));
                char time[24];
                std::snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
                const Line l = saleLine(r, arts, true);
                w.begin()
                    .set("KDAT", days[d])
                    .set("KZEIT", std::string(time))
                    .set("KASSE", std::string(r.chance(80) ? "01" : "02"))
                    .set("BONNR", static_cast<double>(bon))
                    .set("ARTNR", l.artnr)
                    .set("GRUPP", l.group)
                    .set("ARTIKEL", l.text)
                    .set("ANZAL", l.qty)
                    .set("PREIS", l.price)
                    .set("STEUER", l.tax)
                    .set("STINK", true)
                    .set("VERK", std::string(r.chance(50) ? "HB" : "KM"))
                    .set("ZAHLART", std::string(r.chance(60) ? "B" : "K"))
                    .end();
            }
        }
    }
    {
        auto t = createTable(folder / "HJOURN.DBF", hjournFields());
        Writer w(*t);
        long long beleg = 0;
        for (std::size_t d = 0; d < days.size(); ++d) {
            const std::int64_t k = share(nMain, d, days.size());
            for (std::int64_t i = 0; i < k; ++i) {
                const Line l = saleLine(r, arts, false);
                // 80% of main-journal lines keep the gross price with STINK true; the rest store
                // the net price with STINK false.
                const bool gross = r.chance(80);
                w.begin()
                    .set("KDAT", days[d])
                    .set("BELEG", "HJ" + padNumber(++beleg % 100000000, 8))
                    .set("ARTNR", l.artnr)
                    .set("GRUPP", l.group)
                    .set("ARTIKEL", l.text)
                    .set("ANZAL", l.qty)
                    .set("PREIS", gross ? l.price : netOf(l.price, l.tax))
                    .set("STEUER", l.tax)
                    .set("STINK", gross)
                    .set("KONTO", std::string(l.tax == 7 ? "8300" : "8400"))
                    .end();
            }
        }
    }
    // Writes either invoices or delivery notes, distinguished by the notes flag. Document numbers
    // count up from 20001 or 50001, and pos, customer, discount and billed carry over between
    // days, so one document can span days.
    const auto writeDocuments = [&](const std::filesystem::path& file, bool notes,
                                    std::int64_t total) {
        auto t = createTable(file, notes ? lieferFields() : rechdatFields());
        Writer w(*t);
        long long doc = notes ? 50000 : 20000;
        int pos = 0;
        std::string customer, billed;
        double discount = 0;
        for (std::size_t d = 0; d < days.size(); ++d) {
            const std::int64_t k = share(total, d, days.size());
            for (std::int64_t i = 0; i < k; ++i) {
                // The first line always opens a document; later lines open one at 30%, with a new
                // customer and discount.
                if (pos == 0 || r.chance(30)) {
                    ++doc;
                    pos = 0;
                    customer = padNumber(r.between(10001, 10400), 5);
                    const int dp = r.below(100);
                    // 70% no discount, 15% 3%, 10% 5% and 5% 10%.
                    discount = dp < 70 ? 0 : dp < 85 ? 3 : dp < 95 ? 5 : 10;
                    const int bp = r.below(100);
                    // Only delivery notes store this: 40% an invoice reference, 50% blank and 10%
                    // "BAR".
                    billed = bp < 40   ? "R" + padNumber(r.between(20001, 99999), 6)
                             : bp < 90 ? std::string()
                                       : std::string("BAR");
                }
                const Line l = saleLine(r, arts, false);
                w.begin()
                    .set(notes ? "LIEFNR" : "RECHNR",
                         (notes ? "L" : "R") + padNumber(doc % 10000000, 7))
                    .set("POS", ++pos % 1000)
                    .set("KDNR", customer)
                    .set("DATUM", days[d])
                    .set("ARTNR", l.artnr)
                    .set("GRUPP", l.group)
                    .set("ARTIKEL", l.text)
                    .set("ANZAL", l.qty)
                    .set("PREIS", netOf(l.price, l.tax))
                    .set("RBTE", discount)
                    .set("STEUER", l.tax)
                    .set("STINK", false);
                if (notes) w.set("RECH", billed);
                w.end();
            }
        }
    };
    writeDocuments(folder / "RECHDAT.DBF", false, nInv);
    writeDocuments(folder / "LIEFER.DBF", true, nNote);

    // Each table's handle was released when its block or call ended, before buildIndex reopens the
    // table exclusively.
    for (const IndexFile& ix : backOfficeIndexes()) {
        buildIndex(folder / (ix.table + ".DBF"), folder / (ix.name + ".NTX"), ix.key);
    }
    return n;
}

// Writes one registry record per branch; only the name goes through OEM conversion.
void writeBranchRegistry(const std::filesystem::path& folder, const std::vector<Branch>& branches) {
    std::filesystem::create_directories(folder);
    auto t = createTable(folder / "FILPFAD.DBF", filpfadFields());
    Writer w(*t);
    for (const Branch& b : branches) {
        w.begin()
            .set("FILNR", b.number)
            .set("FILNAME", plat::utf8ToOem(b.name))
            .set("ZEMNUM", b.zemNumber)
            .set("FILPFAD", b.folder)
            .set("OUTPUT", b.output)
            .end();
    }
}

// The branch copy uses the next seed and a quarter of the lines, so its data differs from the main
// set. Drive links then map C: and A: onto folders beside it, and the registry's C: paths reach
// the folders written here.
void writeDemo(const std::filesystem::path& root, const Options& options) {
    const std::filesystem::path drive = root / "drive_c";
    const std::filesystem::path work = root / "work";
    writeBackOffice(drive / "VOKDATEN", options);
    Options branch = options;
    branch.seed = options.seed + 1;
    branch.lines = options.lines / 4;
    writeBackOffice(drive / "FILIALE2", branch);

    std::filesystem::create_directories(work / "dosdevices");
    const std::filesystem::path link = work / "dosdevices" / "c:";
    std::error_code ec;
    // The error_code form treats a missing link as no error, so a rerun replaces the earlier link.
    std::filesystem::remove(link, ec);
    // Relative, so the demo folder can move.
    std::filesystem::create_directory_symlink("../../drive_c", link);
    // Drive A:, the export's default folder: a folder that stands in for the diskette.
    std::filesystem::create_directories(root / "drive_a");
    const std::filesystem::path floppy = work / "dosdevices" / "a:";
    std::filesystem::remove(floppy, ec);
    std::filesystem::create_directory_symlink("../../drive_a", floppy);
    writeBranchRegistry(work,
                        {{"01", "Hauptgeschäft Marktstraße", "101", "C:\\VOKDATEN", "VOK2ZEM.TXT"},
                         {"02", "Filiale Bahnhofsplatz", "102", "C:\\FILIALE2", "ZEMFIL2.TXT"}});
}

}  // namespace demo
