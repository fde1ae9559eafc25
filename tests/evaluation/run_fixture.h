// A data folder C:\DATA with small back-office tables written line by line, opened in their work
// areas as the table opening leaves them, ZEMART open in area 15, and a RunView that records what
// the run shows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/dbfiles.h"
#include "demo/backoffice.h"
#include "evaltable/artcreate.h"
#include "evaluation/zemrun.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "support/temp_cwd.h"

namespace testsupport {

namespace tbl = plat::table;
using plat::Date;
using plat::Value;

// Without month and year a day falls in May 2024: day(10) is 10.05.2024, inside the default run
// period day(1)..day(31).
inline Date day(int d, int m = 5, int y = 2024) { return Date::fromYmd(y, m, d); }

// One line of any journal; the fields a journal lacks are left out when it is written.
struct JLine {
    // The default date lies inside the default run period, so a line given without a date is
    // counted.
    Date date = day(10);
    std::string artnr = "4000000000001";
    std::string grupp = "AB";
    std::string artikel = "Artikel";
    double anzal = 1;
    double preis = 10;
    double steuer = 19;
    bool stink = true;
    double rbte = 0;
    std::string rech;
    // A line marked deleted is still written with all its fields and is only flagged deleted.
    bool deleted = false;
};

// One line of the store table MLAGER, indexed by artnum.
struct StoreItem {
    std::string artnum;
    std::string tex1 = "Lagertext";
    std::string liferant = "Lieferant";
    std::string libnr1 = "L-1";
    double preis = 0;
    double zuga = 0;
    double abga = 0;
};

// What the run showed, in order.
class RecordingView : public vok::RunView {
  public:
    void phase(std::string_view t) override { phases.emplace_back(t); }
    void hint(std::string_view t) override { hints.emplace_back(t); }
    void status(std::string_view t) override { statuses.emplace_back(t); }
    void progressRange(long mn, long every, long mx) override { ranges.push_back({mn, every, mx}); }
    void progress(long p) override { positions.push_back(p); }
    void refreshBrowse() override { ++refreshes; }
    // Answers true, meaning go on, before the poll numbered cancelAtPoll. With cancelAtPoll 3,
    // polls 1 and 2 answer true and poll 3 and every later poll answer false. With 0 every poll
    // answers true.
    bool pollCancel() override {
        ++polls;
        return !cancelAtPoll || polls < cancelAtPoll;
    }

    std::vector<std::string> phases, hints, statuses;
    // Each progressRange call is recorded as {mn, every, mx}.
    std::vector<std::vector<long>> ranges;
    std::vector<long> positions;
    int refreshes = 0;
    int polls = 0;
    int cancelAtPoll = 0;  // the poll that answers "cancel" (1 = the first); 0 never
};

// A ZEMART record, as the tests look at it.
struct ZemRow {
    std::map<std::string, Value> f;
    double n(const std::string& name) const { return f.at(name).number(); }
    // Text fields are compared without their trailing blanks.
    std::string t(const std::string& name) const { return plat::RTRIM(f.at(name).text()); }
    Date d(const std::string& name) const { return f.at(name).date(); }
};

class RunFixture : public ::testing::Test {
  protected:
    RunFixture() {
        cwd_.mkdirs("drive/DATA");
        cwd_.mapDrive('c', "drive");
    }
    // Closes every area, so the next test starts with no table in use.
    ~RunFixture() override { tbl::DBCLOSEALL(); }

    std::filesystem::path data(const std::string& name) const {
        return cwd_.path("drive/DATA/" + name);
    }

    // Fields the table lacks are skipped (fieldIndex below 0). So one JLine can be written to any
    // journal layout.
    static void put(tbl::DbfFile& t, const char* field, const Value& v) {
        const int i = t.fieldIndex(field);
        if (i >= 0) t.put(i, v);
    }

    // Writes a journal with its date index and opens it in its area.
    void journal(int area, const char* alias, const char* table, const char* index,
                 const std::vector<tbl::FieldSpec>& fields, const char* dateField,
                 const std::vector<JLine>& lines) {
        const auto file = data(std::string(table) + ".DBF");
        // Each call creates the table again, so calling a journal helper twice keeps only the last
        // lines.
        tbl::DbfFile::create(file, fields);
        {
            auto t = tbl::DbfFile::open(file, tbl::OpenMode::Exclusive);
            for (const JLine& l : lines) {
                t->append();
                put(*t, dateField, Value(l.date));
                put(*t, "ARTNR", Value(l.artnr));
                put(*t, "GRUPP", Value(l.grupp));
                put(*t, "ARTIKEL", Value(l.artikel));
                put(*t, "ANZAL", Value(l.anzal));
                put(*t, "PREIS", Value(l.preis));
                put(*t, "STEUER", Value(l.steuer));
                put(*t, "STINK", Value(l.stink));
                put(*t, "RBTE", Value(l.rbte));
                put(*t, "RECH", Value(l.rech));
                if (l.deleted) t->setDeleted(true);
                t->flush();
            }
        }
        const auto ntx = data(std::string(index) + ".NTX");
        // The index key is DTOS of the journal's own date field: KDAT for the till and main
        // journal, DATUM for invoices and notes.
        demo::buildIndex(file, ntx, std::string("DTOS(") + dateField + ")");
        open(area, alias, file, ntx);
    }
    void invoices(const std::vector<JLine>& l) {
        journal(vok::kAreaC1, "C1", "RECHDAT", "RDDAT", demo::rechdatFields(), "DATUM", l);
    }
    void notes(const std::vector<JLine>& l) {
        journal(vok::kAreaL1, "L1", "LIEFER", "LDAT", demo::lieferFields(), "DATUM", l);
    }
    void mainJournal(const std::vector<JLine>& l) {
        journal(vok::kAreaHJ, "HJ", "HJOURN", "HJOURN", demo::hjournFields(), "KDAT", l);
    }
    void till(const std::vector<JLine>& l) {
        journal(vok::kAreaF1, "F1", "KJOURN", "KDAT", demo::kjournFields(), "KDAT", l);
    }
    void store(const std::vector<StoreItem>& items) {
        const auto file = data("MLAGER.DBF");
        tbl::DbfFile::create(file, demo::lagerFields());
        {
            auto t = tbl::DbfFile::open(file, tbl::OpenMode::Exclusive);
            for (const StoreItem& s : items) {
                t->append();
                put(*t, "ARTNUM", Value(s.artnum));
                put(*t, "TEX1", Value(s.tex1));
                put(*t, "LIFERANT", Value(s.liferant));
                put(*t, "LIBNR1", Value(s.libnr1));
                put(*t, "PREIS", Value(s.preis));
                put(*t, "ZUGA", Value(s.zuga));
                put(*t, "ABGA", Value(s.abga));
                t->flush();
            }
        }
        demo::buildIndex(file, data("MLAGER.NTX"), "ARTNUM");
        open(vok::kAreaD1, "D1", file, data("MLAGER.NTX"));
    }
    static void open(int area, const char* alias, const std::filesystem::path& file,
                     const std::filesystem::path& ntx) {
        tbl::DBSELECTAREA(area);
        // Opened shared, with the index set as the current order.
        ASSERT_TRUE(tbl::DBUSEAREA(file, alias, tbl::OpenMode::Shared));
        tbl::DBSETINDEX(ntx);
    }

    // The two tables every run needs, empty unless given; ZEMART open as the window leaves it.
    void ready() {
        // A table is created empty only when its area is still unused, so lines a test wrote
        // before keep their place.
        if (!tbl::workspace().area(vok::kAreaC1).used()) invoices({});
        if (!tbl::workspace().area(vok::kAreaF1).used()) till({});
        vok::openEvaluationTable("C:\\DATA\\", vok::ZemartOpener::Tables);
    }

    // The group is padded with blanks to 13 places and the article is 13 blanks, as the dialog
    // sends them. An empty group gives 13 blanks.
    vok::RunResult run(Date from = day(1), Date to = day(31), std::string group = "") {
        ready();
        vok::RunRequest r;
        r.from = from;
        r.to = to;
        r.article = std::string(13, ' ');
        r.group = plat::PADR(group, 13);
        r.mainJournal = withMainJournal;
        r.storePrice = withStorePrice;
        r.refreshMs = refreshMs;
        // The run reports to the fixture's view, so a test can read what it showed afterwards.
        return vok::ZEMJOB(r, view);
    }

    // ZEMART's records in ARTNR order, keyed by the trimmed article number.
    static std::map<std::string, ZemRow> zemart() {
        std::map<std::string, ZemRow> rows;
        tbl::DBSELECTAREA(vok::kArtArea);
        // The order is read before the walk and is expected to be 1. Rows are keyed by the trimmed
        // ARTNR, so a second record with the same number replaces the first in the map.
        const int selected = tbl::ORDNUMBER();
        for (tbl::DBGOTOP(); !tbl::DBEOF(); tbl::DBSKIP()) {
            ZemRow r;
            for (int i = 1; i <= tbl::FCOUNT(); ++i) r.f[tbl::FIELDNAME(i)] = tbl::FIELDGET(i);
            rows[r.t("ARTNR")] = r;
        }
        EXPECT_EQ(selected, 1);
        return rows;
    }

    TempCwd cwd_;
    RecordingView view;
    bool withMainJournal = false;
    bool withStorePrice = false;
    int refreshMs = 0;  // the window at every poll
};

}  // namespace testsupport
