/*
 * Prints four texts and one empty text through GRARIGHTAT onto a PDF printer in an 8-point Arial,
 * then reads the page back with pdftotext word boxes. Each text must appear once with its right
 * edge within 2 units of x 1900, and the empty text must add no word.
 */
#include "common/grarightat.h"

#include <gtest/gtest.h>

#include "platform/print/print.h"
#include "support/gui_app.h"
#include "support/pdf_words.h"
#include "support/scratch_dir.h"

namespace pr = plat::print;

TEST(GraRightAt, TextsEndAtTheGivenX) {
    if (!testsupport::havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    testsupport::startGui();
    testsupport::ScratchDir dir;
    // Printing goes to PDF files in the scratch folder until useSystemPrinters at the end.
    pr::usePdfPrinters({"PDF"}, "PDF", dir.path());
    // OEM texts: 0x84 is "ä", 0xE1 "ß" (the ANSI bytes of those would be other letters).
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"1", "1"}, {"1234567890", "1234567890"}, {"Blatt", "Blatt"}, {"M\x84\xE1", "Mäß"}};
    {
        pr::Printer dev;
        ASSERT_TRUE(dev.create());
        pr::PresSpace ps(dev, dev.paperSize());
        pr::GRASETFONT(ps, pr::Font::fromCompoundName("8.Arial"));
        dev.startDoc();
        int y = 2800;
        // y -= 40 puts each text 40 units below the one before: 2760, 2720, 2680 and 2640.
        for (const auto& t : texts) vok::GRARIGHTAT(ps, {1900, y -= 40}, t.first);
        vok::GRARIGHTAT(ps, {1500, 100}, "");
        dev.endDoc(nullptr);
    }
    const auto pages = testsupport::pdfPages(pr::lastPdfJob());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].words.size(), texts.size()) << "the empty text draws nothing";
    for (const auto& t : texts) {
        const auto found = pages[0].find(t.second);
        ASSERT_EQ(found.size(), 1u) << t.second;
        EXPECT_NEAR(found[0].right, 1900, 2) << t.second;
    }
    pr::useSystemPrinters();
}
