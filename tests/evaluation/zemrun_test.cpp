// The evaluation run over small back offices: what ZEMART holds afterwards and what the run showed.
#include "evaluation/zemrun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "evaluation/run_fixture.h"
#include "platform/error/error.h"
#include "support/file_size_limit.h"

namespace {

namespace tbl = plat::table;
using plat::Date;
using testsupport::day;
using testsupport::JLine;
using testsupport::StoreItem;

class Run : public testsupport::RunFixture {};

JLine line(const char* artnr, Date d = day(10)) {
    JLine l;
    l.artnr = artnr;
    l.date = d;
    return l;
}

TEST(StatusTexts, CharacterByCharacter) {
    const std::string run = vok::runStatusText(day(1), day(31), 1234, 567.891, 42);
    EXPECT_EQ(run,
              "Auswertung vom  01.05.2024  bis  31.05.2024        1234 Stück    Summe netto"
              "      567.89        42 Sätze");
    // After a run the dialog writes the quantity straight into "Stück".
    const std::string dialog = vok::dialogResultText(day(1), day(31), 1234, 567.891, 3);
    EXPECT_EQ(dialog,
              "Auswertung vom  01.05.2024  bis  31.05.2024        1234Stück    Summe netto"
              "      567.89         3 Sätze");
}

TEST(StatusTexts, NegativeZeroShowsWithoutSignAndTotalsRound) {
    EXPECT_EQ(vok::runStatusText(day(1), day(2), -0.4, -0.004, 0),
              "Auswertung vom  01.05.2024  bis  02.05.2024           0 Stück    Summe netto"
              "        0.00         0 Sätze");
    EXPECT_EQ(vok::runStatusText(day(1), day(2), 2.5, -2.345, 1),
              "Auswertung vom  01.05.2024  bis  02.05.2024           3 Stück    Summe netto"
              "       -2.35         1 Sätze");
}

TEST_F(Run, TaxIncludedWithDiscountInAnInvoice) {
    JLine l = line("4000000000001");
    l.preis = 119;
    l.steuer = 19;
    l.stink = true;
    l.rbte = 10;
    l.anzal = 2;
    invoices({l});
    const auto r = run();
    EXPECT_TRUE(r.completed());
    EXPECT_EQ(r.count, 1);
    const auto rows = zemart();
    ASSERT_EQ(rows.size(), 1u);
    const auto& z = rows.at("4000000000001");
    EXPECT_DOUBLE_EQ(z.n("EKPRE"), 180);
    EXPECT_DOUBLE_EQ(z.n("PREIS"), 214.2);
    EXPECT_DOUBLE_EQ(z.n("ANZAL"), 2);
    EXPECT_DOUBLE_EQ(z.n("KNUMM"), 2);
    EXPECT_DOUBLE_EQ(r.nNetto, 180);
}

// The first line gives group, text, tax and period; the till journal, read last, the date.
TEST_F(Run, OneRecordPerArticleFirstLineKeysLastLineDate) {
    JLine a = line("4000000000001", day(30));
    a.grupp = "FI10";
    a.artikel = "Farbfilm";
    a.steuer = 19;
    JLine b = line("4000000000001", day(5));
    b.grupp = "XX99";
    b.artikel = "Anderer Text";
    b.steuer = 7;
    b.anzal = 3;
    invoices({a});
    till({b});
    const auto r = run(day(1), day(31));
    EXPECT_EQ(r.count, 2);
    const auto rows = zemart();
    ASSERT_EQ(rows.size(), 1u);
    const auto& z = rows.at("4000000000001");
    EXPECT_EQ(z.d("DATUM"), day(5));
    EXPECT_EQ(z.t("AGRUP"), "FI10");
    EXPECT_EQ(z.t("ARTBE"), "Farbfilm");
    EXPECT_DOUBLE_EQ(z.n("STEUER"), 19);
    EXPECT_EQ(z.d("DATA"), day(1));
    EXPECT_EQ(z.d("DATB"), day(31));
    EXPECT_DOUBLE_EQ(z.n("ANZAL"), 4);
}

TEST_F(Run, PhotoWorkOfBothKindsAndTheirLookAlikes) {
    till({line("2000000000017"), line("2123456789012"), line("C123456C"), line("C1234567C"),
          line("20001"), line("C123456D")});
    run();
    const auto rows = zemart();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_DOUBLE_EQ(rows.at("- FOTOARB.I").n("ANZAL"), 2);
    EXPECT_EQ(rows.at("- FOTOARB.I").t("ARTBE"), "Fotoarbeit Typ EAN");
    EXPECT_DOUBLE_EQ(rows.at("- FOTOARB.II").n("ANZAL"), 1);
    EXPECT_EQ(rows.at("- FOTOARB.II").t("ARTBE"), "Fotoarbeit Typ Codabar");
    for (const char* plain : {"C1234567C", "20001", "C123456D"}) {
        ASSERT_EQ(rows.count(plain), 1u) << plain;
        EXPECT_EQ(rows.at(plain).t("ARTBE"), "Artikel");
    }
}

TEST_F(Run, BilledDeliveryNotesAndLinesWithoutArticleAreCountedNotSummed) {
    JLine billed = line("4000000000001");
    billed.rech = "R0001234";
    JLine open = line("4000000000002");
    JLine cash = line("4000000000003");
    cash.rech = "BAR";
    notes({billed, open, cash, line("")});
    const auto r = run();
    EXPECT_EQ(r.count, 4);
    const auto rows = zemart();
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.count("4000000000001"), 0u);
    EXPECT_DOUBLE_EQ(r.nStueck, 2);
}

TEST_F(Run, GroupFilterIsAPrefixAnEmptyOneTakesAll) {
    std::vector<JLine> lines;
    for (const char* g : {"12", "1234", "13", " 12", "AB"}) {
        JLine l = line((std::string("40000000000") + std::to_string(lines.size())).c_str());
        l.grupp = g;
        lines.push_back(l);
    }
    invoices(lines);
    auto r = run(day(1), day(31), "12");
    EXPECT_EQ(r.count, 5);
    EXPECT_EQ(zemart().size(), 2u);
    r = run(day(1), day(31), "");
    EXPECT_EQ(zemart().size(), 5u);
}

// A period across two months is filed under the first; September shows as " 9".
TEST_F(Run, MonthOfThePeriodStart) {
    till({line("4000000000001", day(20, 9)), line("4000000000002", day(3, 10))});
    store({});
    run(day(15, 9), day(14, 10));
    const auto rows = zemart();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& [k, z] : rows) EXPECT_EQ(z.f.at("EMONAT").text(), " 9") << k;
}

TEST_F(Run, StoreDataAndTheStorePrice) {
    JLine a = line("4000000000001");
    a.anzal = 3;
    a.preis = 11.9;
    till({a, line("4000000000002"), line("2000000000017")});
    StoreItem s;
    s.artnum = "4000000000001";
    s.tex1 = "Text im Lager";
    s.liferant = "Fotovertrieb";
    s.libnr1 = "AB-12345";
    s.preis = 4.99;
    s.zuga = 10;
    s.abga = 2.5;
    store({s});
    for (const bool storePrice : {false, true}) {
        withStorePrice = storePrice;
        run();
        const auto rows = zemart();
        const auto& z = rows.at("4000000000001");
        EXPECT_EQ(z.t("LFNAME"), "Fotovertrieb");
        EXPECT_EQ(z.t("LFARTN"), "AB-12345");
        EXPECT_EQ(z.t("RFLNUM"), "AB-12345");
        EXPECT_EQ(z.t("EANNR"), "4000000000001");
        EXPECT_EQ(z.t("ARTTX"), "Text im Lager");
        EXPECT_DOUBLE_EQ(z.n("BEST"), 7.5);
        EXPECT_DOUBLE_EQ(z.n("PREIS"), storePrice ? 14.97 : 35.7);
        // Not in the store: the summed gross turnover stays, and no store data.
        EXPECT_DOUBLE_EQ(rows.at("4000000000002").n("PREIS"), 10);
        EXPECT_EQ(rows.at("4000000000002").t("LFNAME"), "");
        EXPECT_DOUBLE_EQ(rows.at("- FOTOARB.I").n("PREIS"), 10);
        EXPECT_EQ(rows.at("- FOTOARB.I").f.at("EMONAT").text(), " 5");
    }
}

TEST_F(Run, MissingStoreAndMainJournalAreReported) {
    struct Case {
        bool mainJournal, store;
        std::vector<std::string> hints;
        bool storeDataFilled;
    };
    const Case cases[] = {
        {false, true, {"Abbruch  ESC", ""}, true},
        {false,
         false,
         {"Abbruch  ESC", "Lager konnte nicht geöffnet werden, Auswertung nicht komplett!"},
         false},
        {true, true, {"Abbruch  ESC", "Haupt-Journal nicht gefunden!"}, true},
        {true,
         false,
         {"Abbruch  ESC", "Haupt-Journal nicht gefunden!",
          "Lager konnte nicht geöffnet werden, Auswertung nicht komplett!"},
         false},
    };
    for (const Case& c : cases) {
        tbl::DBCLOSEALL();
        view = {};
        till({line("4000000000001")});
        if (c.store) store({});
        withMainJournal = c.mainJournal;
        const auto r = run();
        EXPECT_TRUE(r.completed());
        EXPECT_EQ(view.hints, c.hints) << c.mainJournal << c.store;
        const auto rows = zemart();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.begin()->second.f.at("EMONAT").text(), c.storeDataFilled ? " 5" : "  ");
    }
}

TEST_F(Run, MainJournalOnlyWhenAskedFor) {
    mainJournal({line("4000000000001")});
    till({line("4000000000002")});
    EXPECT_EQ(run().count, 1);
    EXPECT_EQ(zemart().size(), 1u);
    withMainJournal = true;
    EXPECT_EQ(run().count, 2);
    EXPECT_EQ(zemart().size(), 2u);
}

TEST_F(Run, PassesInOrderWithTheirPhases) {
    invoices({line("4000000000001")});
    notes({line("4000000000002")});
    mainJournal({line("4000000000003")});
    till({line("4000000000004")});
    store({});
    withMainJournal = true;
    EXPECT_EQ(run().count, 4);
    EXPECT_EQ(view.phases, (std::vector<std::string>{
                               "Rechnungen werden ausgewertet", "Lieferscheine werden ausgewertet",
                               "Hauptjournal wird ausgewertet", "Kassenjournal wird ausgewertet",
                               "Auswertung wird aktualisiert !"}));
    EXPECT_EQ(view.ranges, (std::vector<std::vector<long>>{{1, 10, 2000}, {1, 1, 4}}));
    // The journal lines, then the store pass's record numbers, then the end of its range.
    EXPECT_EQ(view.positions, (std::vector<long>{1, 2, 3, 4, 1, 2, 3, 4, 4}));
    EXPECT_EQ(view.statuses.back(),
              "Auswertung vom  01.05.2024  bis  31.05.2024           4 Stück    Summe netto"
              "       33.61         4 Sätze");
}

// A completed run leaves the bar full, at the end of a range that is not empty, however many
// articles the store pass went through; the hint how to cancel goes when nothing can be cancelled.
TEST_F(Run, TheBarEndsFullAndTheCancelHintGoes) {
    struct Case {
        int articles;
        bool store;
        std::vector<long> lastRange;
    } cases[] = {
        {2500, true, {1, 1, 2500}}, {3, true, {1, 1, 3}},         {1, true, {1, 10, 2000}},
        {0, true, {1, 10, 2000}},   {2500, false, {1, 10, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.articles) + (c.store ? " with store" : " without store"));
        tbl::DBCLOSEALL();
        view = {};
        std::vector<JLine> lines;
        for (int i = 0; i < c.articles; ++i) {
            const std::string artnr = "4" + std::to_string(100000000000LL + i);
            lines.push_back(line(artnr.c_str()));
        }
        till(lines);
        if (c.store) store({});
        EXPECT_TRUE(run().completed());
        ASSERT_FALSE(view.ranges.empty());
        EXPECT_EQ(view.ranges.back(), c.lastRange);
        EXPECT_EQ(view.positions.back(), c.lastRange[2]);
        EXPECT_EQ(view.hints.back(), c.store ? ""
                                             : "Lager konnte nicht geöffnet werden, "
                                               "Auswertung nicht komplett!");
    }
}

// Only lines of the period count; the date index is entered by a soft seek.
TEST_F(Run, PeriodBoundsAndAStartAfterTheEnd) {
    till({line("4000000000001", day(30, 4)), line("4000000000002", day(1)),
          line("4000000000003", day(31)), line("4000000000004", day(1, 6))});
    auto r = run(day(1), day(31));
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(zemart().size(), 2u);
    r = run(day(2), day(30));  // no line on these days: the seek lands on the 31st, past the end
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(zemart().empty());
    r = run(day(31), day(1));
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(r.completed());
    EXPECT_TRUE(zemart().empty());
}

TEST_F(Run, TotalQuantityStandsInTheFirstRecordOnly) {
    JLine a = line("4000000000009");
    a.anzal = 5;
    till({a, line("4000000000001"), line("4000000000005")});
    run();
    // ZEMART is left selected in ARTNR order on its first record.
    EXPECT_EQ(tbl::SELECT(), vok::kArtArea);
    EXPECT_EQ(tbl::ORDNUMBER(), 1);
    EXPECT_EQ(plat::RTRIM(tbl::FIELDGET("ARTNR").text()), "4000000000001");
    const auto rows = zemart();
    EXPECT_DOUBLE_EQ(rows.at("4000000000001").n("KNUMM"), 7);
    EXPECT_DOUBLE_EQ(rows.at("4000000000005").n("KNUMM"), 0);
    EXPECT_DOUBLE_EQ(rows.at("4000000000009").n("KNUMM"), 0);
}

// Fractions and returns: each stored sum is rounded into its field at every line, the run's own
// totals stay exact.
TEST_F(Run, FractionalAndNegativeQuantities) {
    JLine half = line("4000000000001");
    half.anzal = 0.5;
    JLine third = line("4000000000002");
    third.anzal = 0.4;
    JLine back = line("4000000000003");
    back.anzal = -1;
    back.preis = 5.95;
    JLine tiny = line("4000000000004");
    tiny.anzal = -0.3;
    till({half, half, third, third, back, tiny});
    const auto r = run();
    const auto rows = zemart();
    EXPECT_DOUBLE_EQ(rows.at("4000000000001").n("ANZAL"), 2);  // 0.5 -> 1, 1.5 -> 2
    EXPECT_DOUBLE_EQ(rows.at("4000000000002").n("ANZAL"), 0);  // 0.4 -> 0, 0.4 -> 0
    EXPECT_DOUBLE_EQ(rows.at("4000000000003").n("ANZAL"), -1);
    EXPECT_DOUBLE_EQ(rows.at("4000000000003").n("PREIS"), -5.95);
    EXPECT_DOUBLE_EQ(rows.at("4000000000003").n("EKPRE"), -5);
    EXPECT_DOUBLE_EQ(rows.at("4000000000004").n("ANZAL"), 0);
    EXPECT_DOUBLE_EQ(r.nStueck, 0.5 + 0.5 + 0.4 + 0.4 - 1 - 0.3);
}

// The back office's deleted lines are gone for it (a cancelled sale): they are neither counted
// nor summed.
TEST_F(Run, DeletedLinesAreNotSales) {
    JLine gone = line("4000000000001");
    gone.deleted = true;
    till({gone, line("4000000000002"), gone});
    const auto r = run();
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(zemart().size(), 1u);
}

std::vector<JLine> many(int n, Date d = day(10)) {
    std::vector<JLine> lines;
    for (int i = 0; i < n; ++i) {
        JLine l;
        l.date = d;
        l.artnr = "40000000" + std::to_string(10000 + i % 7);
        lines.push_back(l);
    }
    return lines;
}

TEST_F(Run, PollsAndRefreshesEveryHundredLines) {
    invoices(many(250));
    till(many(120));
    run();
    EXPECT_EQ(view.polls, 3);
    // One refresh at the start, one per poll, one at the end.
    EXPECT_EQ(view.refreshes, 5);
    ASSERT_EQ(view.statuses.size(), 4u);
    // The window is brought up to date before the hundredth line is summed.
    EXPECT_EQ(view.statuses[0],
              "Auswertung vom  01.05.2024  bis  31.05.2024          99 Stück    Summe netto"
              "      831.93       100 Sätze");
    EXPECT_TRUE(view.statuses[2].ends_with("       300 Sätze")) << view.statuses[2];
    // At the end the count is ZEMART's records.
    EXPECT_TRUE(view.statuses[3].ends_with("         7 Sätze")) << view.statuses[3];
}

// The window is brought up to date at most every refreshMs: the polls go on every 100 lines.
TEST_F(Run, WindowRefreshesAreThrottledPollsAreNot) {
    invoices(many(250));
    till(many(120));
    refreshMs = 3600 * 1000;
    run();
    EXPECT_EQ(view.polls, 3);
    EXPECT_EQ(view.refreshes, 2);  // at the start and at the end
    ASSERT_EQ(view.statuses.size(), 1u);
    EXPECT_TRUE(view.statuses[0].ends_with("         7 Sätze")) << view.statuses[0];
    EXPECT_EQ(zemart().size(), 7u);
}

TEST_F(Run, CancelDuringTheInvoicePass) {
    invoices(many(250));
    notes(many(10));
    till(many(50));
    store({});
    view.cancelAtPoll = 2;
    const auto r = run();
    EXPECT_FALSE(r.completed());
    EXPECT_EQ(r.count, 200);
    EXPECT_DOUBLE_EQ(r.nStueck, 199);  // the line that saw the cancel is not summed
    EXPECT_TRUE(zemart().empty());
    EXPECT_EQ(view.hints, (std::vector<std::string>{"Abbruch  ESC", ""}));
    // The later passes only show their captions; there is no store pass.
    EXPECT_EQ(view.phases, (std::vector<std::string>{"Rechnungen werden ausgewertet",
                                                     "Lieferscheine werden ausgewertet",
                                                     "Kassenjournal wird ausgewertet"}));
    EXPECT_EQ(view.statuses.back(),
              "Auswertung vom  01.05.2024  bis  31.05.2024         199 Stück    Summe netto"
              "     1672.27         0 Sätze");
    // The bar stays where the run got, never showing a finished run.
    EXPECT_EQ(view.ranges, (std::vector<std::vector<long>>{{1, 10, 2000}}));
    EXPECT_EQ(view.positions.back(), 200);
}

}  // namespace

// A runtime error inside the run ends it as failed, whatever the user answers but Retry: the
// error is shown where it happens, ZEMART ends empty and carries no mark of an unfinished run.
TEST_F(Run, AnErrorInsideTheRunEndsItAsFailedWithAnEmptyTable) {
    struct Case {
        const char* name;
        bool ignore;  // the user answers Ignorieren where the box offers it, else Abbrechen
        std::function<void()> backOffice;
        std::size_t sizeLimit;  // bytes a file may grow to during the run; 0 no limit
        const char* description;
    };
    const auto overflow = [this] {
        // Two till lines that push PREIS past N(10,2).
        JLine big = line("4000000000001");
        big.preis = 6000000;
        till({line("4000000000002"), big, big});
    };
    const auto many = [this] {
        std::vector<JLine> lines;
        for (int i = 0; i < 300; ++i)
            lines.push_back(line(("40000000" + std::to_string(10000 + i)).c_str()));
        till(lines);
    };
    const Case cases[] = {
        {"sum too wide, Abbrechen", false, overflow, 0,
         "Zahl passt nicht in die Feldbreite von PREIS"},
        {"sum too wide, Ignorieren", true, overflow, 0,
         "Zahl passt nicht in die Feldbreite von PREIS"},
        {"disk full while ZEMART grows", false, many, 20000, plat::kDiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tbl::DBCLOSEALL();
        c.backOffice();
        ready();
        std::vector<std::string> shown;
        // Abbrechen, then "Nein" to ending the program, makes the box throw.
        const plat::ScopedErrorHandler box([&](const plat::ErrorInfo& e) -> plat::ErrorAction {
            shown.push_back(e.description);
            if (c.ignore && e.canIgnore) return plat::ErrorAction::Ignore;
            throw plat::RuntimeError(e);
        });
        vok::RunResult r;
        {
            std::optional<testsupport::FileSizeLimit> disk;
            if (c.sizeLimit) disk.emplace(c.sizeLimit);
            r = run();
        }
        EXPECT_EQ(r.outcome, vok::RunOutcome::Failed);
        EXPECT_FALSE(r.completed());
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.description);
        EXPECT_EQ(shown.size(), 1u);  // the clean-up shows nothing more
        EXPECT_TRUE(zemart().empty());
        EXPECT_FALSE(vok::evaluationIncomplete());
        EXPECT_FALSE(std::filesystem::exists(data("ZEMART.RUN")));
    }
}

// A completed run takes its mark away; the mark is there while the run goes on.
TEST_F(Run, TheMarkStandsOnlyWhileTheRunGoesOn) {
    std::vector<JLine> lines(150, line("4000000000001"));
    till(lines);
    struct Peek : testsupport::RecordingView {
        bool marked = false;
        bool pollCancel() override {
            marked = vok::evaluationIncomplete();
            return RecordingView::pollCancel();
        }
    } peek;
    ready();
    vok::RunRequest r;
    r.from = day(1);
    r.to = day(31);
    EXPECT_TRUE(vok::ZEMJOB(r, peek).completed());
    EXPECT_TRUE(peek.marked);
    EXPECT_FALSE(vok::evaluationIncomplete());
    EXPECT_FALSE(std::filesystem::exists(data("ZEMART.RUN")));
}
