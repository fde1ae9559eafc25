/*
 * Tests the print layer against PDF printers that write into a scratch folder, not against the
 * system's printers. The PrintTest fixture installs two such printers and an error handler that
 * keeps the last reported error, and undoes both after each test. Its print() helper runs a whole
 * job on printer "Erster" in 10 pt Arial and reads the job back through the helpers in
 * support/pdf_words.h. The tests check the printer list and default, placement and measured widths
 * of text, lines and boxes, which pages are put out, and drawing outside a document. PrintFont
 * checks how compound font names such as "8.Arial" are split.
 */
#include "platform/print/print.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/error/error.h"
#include "support/gui_app.h"
#include "support/pdf_words.h"
#include "support/scratch_dir.h"

namespace pr = plat::print;
using testsupport::PdfPage;

namespace {

class PrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startGui();
        // The list is not in sorted order and names "Zweiter" as default, so tests can tell the
        // default from the first in sorted order.
        pr::usePdfPrinters({"Zweiter", "Erster"}, "Zweiter", dir_.path());
        // Keeps each reported error in error_ so tests can check subsystem, filename, description
        // and operation; it returns Ignore.
        handler_.emplace([this](const plat::ErrorInfo& info) {
            error_ = info;
            return plat::ErrorAction::Ignore;
        });
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the handler goes first, then the system
        // printers come back.
        handler_.reset();
        pr::useSystemPrinters();
    }

    // Prints through fn on a fresh device and reads the job back; no job gives no pages.
    std::vector<PdfPage> print(const std::function<void(pr::PresSpace&)>& fn) {
        // Compared with the job after endDoc: if it is unchanged, no job was written and the
        // helper returns no pages.
        const auto before = pr::lastPdfJob();
        pr::Printer dev;
        EXPECT_TRUE(dev.create("Erster"));
        pr::PresSpace ps(dev, dev.paperSize());
        pr::GRASETFONT(ps, pr::Font::fromCompoundName("10.Arial"));
        dev.startDoc();
        fn(ps);
        dev.endDoc(nullptr);
        if (pr::lastPdfJob() == before) return {};
        // Without pdftotext one empty page stands for a written job; tests that read page contents
        // skip through NEED_PDFTOTEXT instead.
        if (!testsupport::havePdftotext()) return {PdfPage{}};
        return testsupport::pdfPages(pr::lastPdfJob());
    }

    testsupport::ScratchDir dir_;
    std::optional<plat::ScopedErrorHandler> handler_;
    std::optional<plat::ErrorInfo> error_;
};

#define NEED_PDFTOTEXT()                                \
    if (!testsupport::havePdftotext())                  \
    GTEST_SKIP() << "pdftotext (poppler-utils) is not " \
                    "installed"

TEST_F(PrintTest, PrinterListAndDefault) {
    EXPECT_EQ(pr::printerList(), (std::vector<std::string>{"Zweiter", "Erster"}));
    EXPECT_EQ(pr::defaultPrinterName(), "Zweiter");
    // "Weg" is not in the list, so the default falls back.
    pr::usePdfPrinters({"Zweiter", "Erster"}, "Weg", dir_.path());
    EXPECT_EQ(pr::defaultPrinterName(), "Erster")
        << "without a valid default: first in sorted order";

    pr::Printer dev;
    EXPECT_TRUE(dev.create());
    EXPECT_EQ(dev.devName(), "Erster");
    EXPECT_EQ(dev.paperSize(), (plat::Size{2100, 2970}));
    // An unknown name goes through the error handler, and the device stays uncreated.
    EXPECT_FALSE(dev.create("Unbekannt"));
    ASSERT_TRUE(error_);
    EXPECT_EQ(error_->subsystem, "PRINT");
    EXPECT_EQ(error_->filename, "Unbekannt");
    EXPECT_FALSE(dev.created());
}

TEST_F(PrintTest, NoPrinterInstalled) {
    // No printers and an empty default name.
    pr::usePdfPrinters({}, "", dir_.path());
    EXPECT_TRUE(pr::printerList().empty());
    EXPECT_EQ(pr::defaultPrinterName(), "");
    pr::Printer dev;
    EXPECT_FALSE(dev.create());
    ASSERT_TRUE(error_);
    EXPECT_EQ(error_->description, "Es ist kein Drucker installiert");
}

TEST_F(PrintTest, TextLinesAndBoxesLandWhereAsked) {
    NEED_PDFTOTEXT();
    // Of the five points, this test uses only two: point 1, whose y lies below the baseline, and
    // point 2, whose x is the text width.
    std::array<plat::Pos, 5> box{};
    const auto pages = print([&](pr::PresSpace& ps) {
        box = pr::GRAQUERYTEXTBOX(ps, "Links");
        pr::GRASTRINGAT(ps, {100, 2800}, "Links");
        pr::GRASTRINGAT(ps, {1200, 160}, "Unten");
        pr::GRALINE(ps, {100, 2710}, {1900, 2710});
        pr::GRABOX(ps, {100, 100}, {300, 150}, pr::GRA_OUTLINEFILL);
    });
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 2100, 1);
    EXPECT_NEAR(pages[0].height, 2970, 1);
    const auto links = pages[0].find("Links");
    const auto unten = pages[0].find("Unten");
    ASSERT_EQ(links.size(), 1u);
    ASSERT_EQ(unten.size(), 1u);
    EXPECT_NEAR(links[0].left, 100, 2);
    EXPECT_NEAR(unten[0].left, 1200, 2);
    // Base lines: the box's bottom lies the descent below them.
    const double descent = -box[1].y;
    EXPECT_GT(descent, 0);
    EXPECT_NEAR(links[0].bottom + descent, 2800, 4);
    EXPECT_NEAR(unten[0].bottom + descent, 160, 4);
    EXPECT_NEAR(links[0].right - links[0].left, box[2].x, 2);

    // Row 2700 lies 10 units above the rule at 2710 and must show no line.
    const auto raster = testsupport::pdfRaster(pr::lastPdfJob(), 1);
    const auto rule = raster.lineAt(2710);
    EXPECT_NEAR(rule.first, 100, 2);
    EXPECT_NEAR(rule.second, 1900, 2);
    EXPECT_EQ(raster.lineAt(2700).first, -1) << "one thin line only";
    // The box spans y 100 to 150, so y 125 lies inside it and y 160 lies above it.
    EXPECT_TRUE(raster.dark(200, 125)) << "the filled box";
    EXPECT_FALSE(raster.dark(200, 160));
}

TEST_F(PrintTest, MeasuredWidthIsDrawnWidth) {
    NEED_PDFTOTEXT();
    // Each pair holds the text as passed to the print calls, with Ä and ß as single bytes, and the
    // UTF-8 text that pdftotext gives back.
    const std::vector<std::pair<std::string, std::string>> texts = {{"1", "1"},
                                                                    {"12345678", "12345678"},
                                                                    {"WWWWWWWW", "WWWWWWWW"},
                                                                    {"iiiiiiii", "iiiiiiii"},
                                                                    {"31.12.2026", "31.12.2026"},
                                                                    {"\xC4rger\xDF", "Ärgerß"}};
    for (const char* font : {"8.Arial", "12.Times New Roman", "10.Arial Fett"}) {
        std::vector<int> widths;
        const auto pages = print([&](pr::PresSpace& ps) {
            pr::GRASETFONT(ps, pr::Font::fromCompoundName(font));
            // The y value drops by 60 before each line, so the first text sits at 2740.
            int y = 2800;
            for (const auto& [ansi, utf8] : texts) {
                // The width is measured in the same font the text is then drawn in, and must match
                // the extracted width within 2.
                widths.push_back(pr::GRAQUERYTEXTBOX(ps, ansi)[2].x);
                pr::GRASTRINGAT(ps, {300, y -= 60}, ansi);
            }
        });
        ASSERT_EQ(pages.size(), 1u);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto found = pages[0].find(texts[i].second);
            ASSERT_EQ(found.size(), 1u) << font << " " << texts[i].second;
            EXPECT_NEAR(found[0].right - found[0].left, widths[i], 2)
                << font << " " << texts[i].second;
        }
    }
}

TEST_F(PrintTest, OnlyPagesWithInkArePutOut) {
    NEED_PDFTOTEXT();
    struct Case {
        const char* name;
        std::function<void(pr::PresSpace&)> draw;
        std::size_t pages;
    };
    const std::vector<Case> cases = {
        {"one page",
         [](pr::PresSpace& ps) {
             pr::GRASTRINGAT(ps, {100, 100}, "A");
         },
         1},
        {"break before the end",
         [](pr::PresSpace& ps) {
             pr::GRASTRINGAT(ps, {100, 100}, "A");
             // A page break after the last ink adds no empty page.
             ps.device().newPage();
         },
         1},
        {"two pages",
         [](pr::PresSpace& ps) {
             pr::GRASTRINGAT(ps, {100, 100}, "A");
             // Two breaks in a row leave an empty page between them, which is not put out, so two
             // pages remain.
             ps.device().newPage();
             ps.device().newPage();
             pr::GRASTRINGAT(ps, {100, 100}, "B");
         },
         2},
        {"nothing drawn", [](pr::PresSpace& ps) { ps.device().newPage(); }, 0},
        {"an empty text is no ink",
         [](pr::PresSpace& ps) {
             pr::GRASTRINGAT(ps, {1, 1}, "");
         },
         0},
    };
    for (const Case& c : cases) EXPECT_EQ(print(c.draw).size(), c.pages) << c.name;
}

TEST_F(PrintTest, DrawingOutsideADocumentIsAnError) {
    pr::Printer dev;
    ASSERT_TRUE(dev.create());
    pr::PresSpace ps(dev, dev.paperSize());
    // Without startDoc, drawing throws even though the handler answers Ignore, and the error names
    // the call.
    EXPECT_THROW(pr::GRASTRINGAT(ps, {1, 1}, "x"), plat::RuntimeError);
    EXPECT_EQ(error_->operation, "GRASTRINGAT");
    EXPECT_NO_THROW(pr::GRAQUERYTEXTBOX(ps, "x")) << "measuring needs no document";
}

TEST(PrintFont, CompoundNames) {
    struct Case {
        const char* text;
        const char* family;
        double size;
    };
    // A leading number before the first point is the size, and the rest is the family, with outer
    // blanks trimmed and its case kept. With no number, or one that does not parse, the size is
    // 10.
    for (const Case& c :
         std::initializer_list<Case>{{"8.Arial", "Arial", 8},
                                     {" 11.Times New Roman ", "Times New Roman", 11},
                                     {"10.ARIAL FETT", "ARIAL FETT", 10},
                                     {"Courier", "Courier", 10},
                                     {"x.Arial", "Arial", 10}}) {
        const pr::Font f = pr::Font::fromCompoundName(c.text);
        EXPECT_EQ(f.familyName, c.family) << c.text;
        EXPECT_EQ(f.nominalPointSize, c.size) << c.text;
    }
}

}  // namespace
