/*
 * Checks the print layout helpers without a printer: the page count text, printer list entries and
 * their reverse, the font setting, header and status texts, and how texts and figures fit into a
 * column's room. charWidths gives a font of known widths, so every expected cut can be worked out
 * by hand. The last test tries many character widths and checks that the column spans stay
 * ordered, apart and inside the margins.
 */
#include "print/printlayout.h"

#include <gtest/gtest.h>

TEST(PrintLayout, PageCountOfTheRecordCount) {
    // 62 records fill a page: 62 gives 1 page, 63 gives 2, 125 gives 3, and 621 / 62 is just over
    // 10, so 11.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "keine Daten!"}, {1, "1 Seite"},    {62, "1 Seite"},   {63, "2 Seiten"},
        {124, "2 Seiten"},   {125, "3 Seiten"}, {621, "11 Seiten"}};
    for (const auto& [records, text] : cases)
        EXPECT_EQ(vok::pageCountText(records), text) << records;
}

TEST(PrintLayout, PrinterEntriesNameFromTheSixthCharacter) {
    EXPECT_EQ(vok::printerEntry(1, "Laser"), "01.  Laser");
    EXPECT_EQ(vok::printerEntry(12, "PDF Drucker"), "12.  PDF Drucker");
    EXPECT_EQ(vok::printerOfEntry("01.  Laser"), "Laser");
    EXPECT_EQ(vok::printerOfEntry(vok::printerEntry(3, "Büro-Drucker")), "Büro-Drucker");
    // An entry shorter than the five-character prefix gives an empty name.
    EXPECT_EQ(vok::printerOfEntry("01."), "");
}

TEST(PrintLayout, FontOfTheSetting) {
    struct Case {
        const char* setting;
        const char* family;
        double size;
    };
    // A missing size gives 8, and a missing family gives Arial. Surrounding blanks are dropped,
    // and the family's case is kept.
    const Case cases[] = {
        {"8.Arial", "Arial", 8},   {"  12.Times New Roman  ", "Times New Roman", 12},
        {"10.ARIAL", "ARIAL", 10}, {"Courier", "Courier", 8},
        {"", "Arial", 8},          {"9.", "Arial", 9}};
    for (const Case& c : cases) {
        const plat::print::Font f = vok::printFont(c.setting);
        EXPECT_EQ(f.familyName, c.family) << c.setting;
        EXPECT_EQ(f.nominalPointSize, c.size) << c.setting;
    }
}

TEST(PrintLayout, HeaderAndStatusTexts) {
    EXPECT_EQ(vok::periodLine(plat::Date::fromYmd(2026, 11, 1), plat::Date::fromYmd(2026, 11, 30)),
              "VOK->ZEM Auswertung vom  01.11.2026  bis  30.11.2026");
    EXPECT_EQ(vok::sheetText(1), "Blatt  1");
    // The sheet number takes three places, right-aligned: 1 is padded with two blanks, while 123
    // fills them all.
    EXPECT_EQ(vok::sheetText(123), "Blatt123");
    EXPECT_EQ(vok::printingText(12), "Auswertung Blatt 12 wird gedruckt !");
}

namespace {

// A font of fixed widths: "W" and "#" twice as wide as the other characters.
vok::TextWidth charWidths(int unit) {
    return [unit](std::string_view s) {
        int w = 0;
        for (const char c : s) w += (c == 'W' || c == '#') ? 2 * unit : unit;
        return w;
    };
}

}  // namespace

TEST(PrintLayout, TextsAreCutAtTheEdgeOfTheirRoom) {
    const vok::TextWidth width = charWidths(10);
    struct Case {
        const char* text;
        int room;
        const char* shown;
    };
    // At 10 per character, "Artikel" needs 70: it fits in 70, and in 69 it loses its last letter.
    // "WW" needs 40 of 59. In 19 not even one W (20) fits.
    const Case cases[] = {
        {"Artikel", 70, "Artikel"}, {"Artikel", 69, "Artike"}, {"WWW", 59, "WW"}, {"WWW", 19, ""},
        {"Artikel", 0, ""},         {"Artikel", -5, ""},       {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vok::fitText(c.text, c.room, width), c.shown) << c.text << " in " << c.room;
}

TEST(PrintLayout, AFigureFitsWholeOrShowsAsMarks) {
    const vok::TextWidth width = charWidths(10);
    struct Case {
        const char* figure;
        int room;
        const char* shown;
    };
    // A figure that does not fit shows as many # (20 each) as fit: 4 in 99, since 5 would need
    // 100, and 1 in 39; in 19 none fit.
    const Case cases[] = {
        {"      1234", 40, "1234"},  // leading blanks need no room
        {"      1234", 39, "#"},
        {"1234567890", 99, "####"},
        {"1234567890", 100, "1234567890"},
        {"12", 19, ""},
        {"12", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vok::fitFigure(c.figure, c.room, width), c.shown) << c.figure << " in " << c.room;
}

// Whatever the font's size, the columns keep their order, never overlap and stay on the line
// from the left margin to the right edge; the left columns keep their start, the figures their end.
TEST(PrintLayout, ColumnsNeverOverlapWhateverTheFontSize) {
    for (const int unit : {1, 10, 14, 25, 60, 140, 400}) {
        SCOPED_TRACE(unit);
        const vok::TextWidth width = charWidths(unit);
        const auto spans = vok::printColumnSpans(width);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const vok::PrintColumn& c = vok::kPrintColumns[i];
            // Right-aligned columns keep their right edge at x, the others their left edge.
            EXPECT_EQ(c.right ? spans[i].right : spans[i].left, c.x) << c.heading;
            EXPECT_GE(spans[i].left, vok::kPrintLeft);
            EXPECT_LE(spans[i].right, vok::kPrintRight);
        }
        for (std::size_t i = 1; i < spans.size(); ++i) {
            // A column squeezed to no room is skipped in the gap check.
            if (spans[i - 1].room() == 0 || spans[i].room() == 0) continue;
            EXPECT_GE(spans[i].left - spans[i - 1].right, vok::printGap(width))
                << vok::kPrintColumns[i - 1].heading << " | " << vok::kPrintColumns[i].heading;
        }
    }
    // The default font leaves the figures the room of their widest value and heading.
    const auto spans = vok::printColumnSpans(charWidths(14));
    // At 14 per character, the two figure columns get at least 10 and 15 characters: 140 and 210.
    EXPECT_GE(spans[3].room(), 14 * 10);
    EXPECT_GE(spans[4].room(), 14 * 15);
}
