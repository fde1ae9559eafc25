// The run's decisions on one line: skipped or summed, under which key, for how much.
#include "evaluation/zemrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/table/dbf.h"
#include "platform/value/runtime.h"

namespace {

using vok::zem::Source;

TEST(LineSkipped, ArticleGroupAndBilledNotes) {
    struct Case {
        Source source;
        const char* artnr;
        const char* grupp;
        const char* rech;
        const char* group;  // the filter as the dialog passes it (13 wide)
        bool skipped;
    };
    const Case cases[] = {
        {Source::Invoices, "4000000000001", "AB  ", "", "             ", false},
        {Source::Invoices, "             ", "AB  ", "", "             ", true},
        {Source::TillJournal, "\t            ", "AB  ", "", "", true},
        // A group of two letters takes every group that begins with them, longer ones too.
        {Source::Invoices, "4000000000001", "12  ", "", "12           ", false},
        {Source::Invoices, "4000000000001", "1234", "", "12           ", false},
        {Source::Invoices, "4000000000001", "13  ", "", "12           ", true},
        {Source::Invoices, "4000000000001", "FI10", "", "FI           ", false},
        {Source::Invoices, "4000000000001", "fi10", "", "FI           ", true},
        {Source::Invoices, "4000000000001", " FI1", "", "FI           ", true},
        {Source::Invoices, "4000000000001", "    ", "", "FI           ", true},
        // Delivery notes already billed are read but not summed; nothing else is.
        {Source::DeliveryNotes, "4000000000001", "AB  ", "R0001234", "", true},
        {Source::DeliveryNotes, "4000000000001", "AB  ", "R", "", true},
        {Source::DeliveryNotes, "4000000000001", "AB  ", " R000123", "", false},
        {Source::DeliveryNotes, "4000000000001", "AB  ", "r0001234", "", false},
        {Source::DeliveryNotes, "4000000000001", "AB  ", "BAR     ", "", false},
        {Source::DeliveryNotes, "4000000000001", "AB  ", "        ", "", false},
        {Source::Invoices, "4000000000001", "AB  ", "R0001234", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            vok::zem::lineSkipped(c.source, c.artnr, c.grupp, c.rech, "             ", c.group),
            c.skipped)
            << "ARTNR '" << c.artnr << "' GRUPP '" << c.grupp << "' RECH '" << c.rech
            << "' filter '" << c.group << "'";
    }
}

TEST(LineSkipped, ArticleFilterIsAPrefix) {
    EXPECT_FALSE(vok::zem::lineSkipped(Source::Invoices, "4001234      ", "AB", "", "4001 ", ""));
    EXPECT_TRUE(vok::zem::lineSkipped(Source::Invoices, "4011234      ", "AB", "", "4001 ", ""));
}

TEST(SumKey, PhotoWorkAndItsNearMisses) {
    struct Case {
        const char* artnr;
        const char* key;
    };
    const Case cases[] = {
        {"2000000000017", "- FOTOARB.I"},
        {"2ABCDEFGHIJKL", "- FOTOARB.I"},    // any 13 characters after the 2
        {"200000000001 ", "200000000001 "},  // 12 characters
        {"20001        ", "20001        "},  // a short number beginning with 2
        {"3000000000017", "3000000000017"},  // 13 digits, not beginning with 2
        {" 200000000001", " 200000000001"},  // a leading blank is a character
        {"C123456C     ", "- FOTOARB.II"},
        {"CABCDEFC", "- FOTOARB.II"},
        {"C1234567C    ", "C1234567C    "},  // nine characters
        {"C123456D     ", "C123456D     "},  // does not end with C
        {"c123456C     ", "c123456C     "},  // small c
        {"C12345C      ", "C12345C      "},  // seven characters
        {"             ", "             "},
    };
    for (const Case& c : cases) {
        const auto k = vok::zem::sumKey(c.artnr, "Text");
        EXPECT_EQ(k.key, c.key) << "'" << c.artnr << "'";
        const std::string text = k.key == vok::zem::kPhotoEanKey       ? "Fotoarbeit Typ EAN"
                                 : k.key == vok::zem::kPhotoCodabarKey ? "Fotoarbeit Typ Codabar"
                                                                       : "Text";
        EXPECT_EQ(k.text, text) << "'" << c.artnr << "'";
    }
}

TEST(UnitPrices, TaxIncludedOrAddedAndTheDiscount) {
    struct Case {
        Source source;
        double preis, steuer;
        bool stink;
        double rbte;
        double net, gross;
    };
    const Case cases[] = {
        {Source::Invoices, 119, 19, true, 10, 90, 107.1},
        {Source::DeliveryNotes, 119, 19, true, 10, 90, 107.1},
        {Source::Invoices, 100, 19, false, 0, 100, 119},
        {Source::Invoices, 100, 7, false, 3, 97, 103.79},
        // The journals have no discount, whatever the field would hold.
        {Source::TillJournal, 119, 19, true, 10, 100, 119},
        {Source::MainJournal, 100, 19, false, 10, 100, 119},
        {Source::TillJournal, 0, 19, true, 0, 0, 0},
        {Source::TillJournal, -5.95, 19, true, 0, -5.95 / 119 * 100, -5.95},
    };
    for (const Case& c : cases) {
        const auto p = vok::zem::unitPrices(c.source, c.preis, c.steuer, c.stink, c.rbte);
        EXPECT_NEAR(p.net, c.net, 1e-9) << c.preis << " " << c.steuer << " " << c.rbte;
        EXPECT_NEAR(p.gross, c.gross, 1e-9) << c.preis << " " << c.steuer << " " << c.rbte;
    }
}

// The order of the operations decides the last bits, and with them how a sum rounds into its
// field: PREIS / 100 * STEUER, not PREIS * STEUER / 100.
TEST(UnitPrices, OperationsRunInTheBackOfficesOrder) {
    const double preis = 0.35, steuer = 7;
    const auto p = vok::zem::unitPrices(Source::MainJournal, preis, steuer, false, 0);
    const double leftToRight = preis + preis / 100 * steuer;
    EXPECT_EQ(p.gross, leftToRight);
    const auto q = vok::zem::unitPrices(Source::Invoices, 119, 19, true, 10);
    const double net = 119 / (100 + 19.0) * 100;
    const double gross = 119.0;
    EXPECT_EQ(q.net, net - net / 100 * 10);
    EXPECT_EQ(q.gross, gross - gross / 100 * 10);
}

TEST(Progress, RestartsPastOrAt2000) {
    using vok::zem::wrapProgress;
    EXPECT_EQ(wrapProgress(Source::Invoices, 2000), 2000);
    EXPECT_EQ(wrapProgress(Source::Invoices, 2001), 0);
    EXPECT_EQ(wrapProgress(Source::DeliveryNotes, 2001), 0);
    EXPECT_EQ(wrapProgress(Source::MainJournal, 1999), 1999);
    EXPECT_EQ(wrapProgress(Source::MainJournal, 2000), 0);
    EXPECT_EQ(wrapProgress(Source::TillJournal, 2000), 0);
}

// The run keeps its sums in memory: they must round exactly as the table rounds a stored number
// and reads it back.
TEST(FieldRounding, AgreesWithTheTable) {
    struct Field {
        int width, dec;
    };
    const Field fields[] = {{10, 2}, {10, 0}, {8, 0}, {6, 2}, {5, 2}};
    std::vector<double> values = {0,
                                  0.005,
                                  -0.005,
                                  2.675,
                                  1.005,
                                  0.285,
                                  -2.675,
                                  0.5,
                                  1.5,
                                  -0.5,
                                  -0.4,
                                  99999.995,
                                  9999999.994,
                                  9999999.995,
                                  -999999.99,
                                  -999999.995,
                                  1e15,
                                  107.1 * 2,
                                  119.0 / 119 * 100,
                                  0.1 + 0.2,
                                  1234567.125};
    // Sums of cent prices times quantities, as the run builds them.
    double s = 0;
    for (int i = 1; i < 4000; ++i) {
        s += (i % 97) * 1.19 / 100 * 7 + (i % 5) * 0.35;
        values.push_back(s);
        values.push_back(-s / 3);
    }
    for (const Field& f : fields) {
        const vok::zem::FieldRounding rounding(f.width, f.dec);
        for (const double v : values) {
            const auto text = plat::formatFixed(v, f.width, f.dec);
            double got = 0;
            const bool fits = rounding.store(v, got);
            ASSERT_EQ(fits, text.has_value()) << v << " N(" << f.width << "," << f.dec << ")";
            if (!fits) continue;
            const double back = plat::table::numericField(*text);
            EXPECT_EQ(got, back) << v << " N(" << f.width << "," << f.dec << ") '" << *text << "'";
        }
    }
}

}  // namespace
