#include "print/printlayout.h"

#include <gtest/gtest.h>

TEST(PrintLayout, PageCountOfTheRecordCount) {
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
    EXPECT_EQ(vok::printerOfEntry("01."), "");
}

TEST(PrintLayout, FontOfTheSetting) {
    struct Case {
        const char* setting;
        const char* family;
        double size;
    };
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
    EXPECT_EQ(vok::sheetText(123), "Blatt123");
    EXPECT_EQ(vok::printingText(12), "Auswertung Blatt 12 wird gedruckt !");
}
