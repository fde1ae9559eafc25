// Letter printing, read back from the PDF with the words' boxes (pdftotext -bbox).
#include "common/letterprint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "platform/memvar/memvar.h"
#include "platform/print/print.h"
#include "platform/table/table.h"
#include "support/command_lines.h"
#include "support/gui_app.h"
#include "support/pdf_words.h"
#include "support/scratch_dir.h"

namespace {

namespace pr = plat::print;
using plat::Value;

// Descent of Liberation Sans (as of Arial) per point, in 0.1 mm: a word's box reaches that far
// below its base line.
double descent(double points) { return points * 0.212 * 254.0 / 72.0; }

// Each test prints one page onto a PDF printer and checks word boxes, in 0.1 mm, against the
// layout that the public _HD_ variables from SetUp give; single tests override some of them with
// memvarAssign.
class LetterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without pdftotext no words can be read back, so every test is skipped.
        if (!testsupport::havePdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) missing";
        testsupport::startGui();
        pr::usePdfPrinters({"PDF"}, "PDF", dir.path());
        // Defaults: head on at 2800 with left edge 200, head line sizes 20, 12 and 10 with empty
        // texts, footer and picture off, address edge 250, no sender line and no customer number.
        const std::pair<const char*, Value> layout[] = {
            {"_HD_HDON", true},   {"_HD_HEADPOS", 2800}, {"_RF_LRAND", 200},  {"_HD_BMPL1", false},
            {"_HD_BMPF1", ""},    {"_HD_TEXT1", ""},     {"_HD_TEXT2", ""},   {"_HD_TEXT3", ""},
            {"_HD_FONT1", 20},    {"_HD_FONT2", 12},     {"_HD_FONT3", 10},   {"_HD_FITL1", false},
            {"_HD_FITL2", false}, {"_HD_FITL3", false},  {"_HD_FTON", false}, {"_HD_FRAND", 150},
            {"_HD_FPOS", 100},    {"_HD_ARAND", 250},    {"_HD_APOS", 2000},  {"_HD_FTABON", false},
            {"_HD_ABSEND", ""},   {"_HD_KDNUM", false},
        };
        for (const auto& [name, value] : layout) plat::declarePublic(name, value);
        // Seven footer lines, Fuss1 to Fuss7, which show only once _HD_FTON is set.
        for (int i = 1; i <= 7; ++i)
            plat::declarePublic("_HD_FTEX" + std::to_string(i), "Fuss" + std::to_string(i));
    }
    void TearDown() override {
        // Closes the ADR table that address opened and sends printing back to the system printers.
        plat::table::DBCLOSEALL();
        pr::useSystemPrinters();
    }
    // Prints one page drawn by fn and reads it back.
    testsupport::PdfPage print(const std::function<void(pr::PresSpace&)>& fn) {
        {
            pr::Printer dev;
            EXPECT_TRUE(dev.create());
            pr::PresSpace ps(dev, dev.paperSize());
            dev.startDoc();
            fn(ps);
            pr::GRASTRINGAT(ps, {10, 10}, ".");  // so that an empty page is still put out
            dev.endDoc(nullptr);
        }
        const auto pages = testsupport::pdfPages(pr::lastPdfJob());
        EXPECT_EQ(pages.size(), 1u);
        // An empty page list gives an empty page, so later word lookups fail through their own
        // checks instead of indexing past the end.
        return pages.empty() ? testsupport::PdfPage{} : pages[0];
    }
    // The one word `text` on the page.
    static testsupport::PdfWord word(const testsupport::PdfPage& page, const std::string& text) {
        const auto found = page.find(text);
        EXPECT_EQ(found.size(), 1u) << text;
        return found.empty() ? testsupport::PdfWord{} : found[0];
    }
    // Creates ADR.DBF with one record, opened exclusively in work area 3 under alias A1; NAME3 is
    // the argument, and NDAT 42 is the number the customer-number test looks for.
    void address(const char* name3) {
        plat::table::DBCREATE(dir / "ADR.DBF", {{"FIRM", 'C', 20, 0},
                                                {"NDAT", 'N', 6, 0},
                                                {"NAME1", 'C', 20, 0},
                                                {"NAME2", 'C', 20, 0},
                                                {"NAME3", 'C', 20, 0},
                                                {"STRAS", 'C', 20, 0},
                                                {"OW", 'C', 3, 0},
                                                {"PLZ", 'C', 5, 0},
                                                {"ORT", 'C', 20, 0}});
        plat::table::DBSELECTAREA(3);
        ASSERT_TRUE(
            plat::table::DBUSEAREA(dir / "ADR.DBF", "A1", plat::table::OpenMode::Exclusive));
        plat::table::DBAPPEND();
        const std::pair<const char*, Value> fields[] = {
            {"FIRM", "Firma"},   {"NDAT", 42},     {"NAME1", "Meier, Anna"},
            {"NAME2", "Zweite"}, {"NAME3", name3}, {"STRAS", "Hauptstr"},
            {"OW", "D"},         {"PLZ", "80331"}, {"ORT", "Stadt"}};
        for (const auto& [name, value] : fields) plat::table::FIELDPUT(name, value);
    }

    testsupport::ScratchDir dir;
};

// The middle of each word box must sit on x 1000 for a short and a wide text, and the bottom check
// shows that y is the base line.
TEST_F(LetterTest, GraCenterPutsTheMiddleOnX) {
    const auto page = print([](pr::PresSpace& ps) {
        pr::GRASETFONT(ps, pr::Font::fromCompoundName("12.Arial"));
        vok::GRACENTER(ps, {1000, 1500}, "Mitte");
        vok::GRACENTER(ps, {1000, 1400}, "WWWWWWWWWW");
    });
    for (const char* t : {"Mitte", "WWWWWWWWWW"}) {
        const auto w = word(page, t);
        EXPECT_NEAR((w.left + w.right) / 2, 1000, 2) << t;
    }
    EXPECT_NEAR(word(page, "Mitte").bottom, 1500 - descent(12), 2);
}

// With an empty NAME3 the block steps down 50 per line from 2250, and the postal line sits 100
// below the street, at 2000, in 11 points.
TEST_F(LetterTest, TheAddressBlockWithoutAThirdName) {
    address("");
    const auto page = print([](pr::PresSpace& ps) { vok::ADRPRINT(ps); });
    const struct {
        const char* text;
        double baseLine;
        double points;
    } lines[] = {{"Firma", 2250, 10},
                 {"Anna", 2200, 10},
                 {"Zweite", 2150, 10},
                 {"Hauptstr", 2100, 10},
                 {"D", 2000, 11}};  // "D  80331  Stadt"
    for (const auto& l : lines) {
        const auto w = word(page, l.text);
        EXPECT_NEAR(w.bottom, l.baseLine - descent(l.points), 2) << l.text;
        EXPECT_NEAR(w.left, 250, 2) << l.text;
    }
    // NAME1 holds "Meier, Anna" but prints as Anna Meier, with both words on the second line.
    EXPECT_NEAR(word(page, "Meier").bottom, 2200 - descent(10), 2);  // "Anna Meier"
    // By default _HD_KDNUM is false and _HD_ABSEND is empty, so neither the customer number nor a
    // sender line appears.
    EXPECT_TRUE(page.find("1000042").empty());
    EXPECT_TRUE(page.find("Absender").empty());
}

TEST_F(LetterTest, AThirdNameTakesTheStreetsPlaceAndTheRestMovesDown) {
    address("Dritte");
    plat::memvarAssign("_HD_KDNUM", Value(true));
    plat::memvarAssign("_HD_FTABON", Value(true));
    plat::memvarAssign("_HD_ABSEND", Value("Absender   "));
    const auto page = print([](pr::PresSpace& ps) { vok::ADRPRINT(ps); });
    // Dritte takes 2100, the street's place without a third name, and the street and the postal
    // line each move 50 lower.
    EXPECT_NEAR(word(page, "Dritte").bottom, 2100 - descent(10), 2);
    EXPECT_NEAR(word(page, "Hauptstr").bottom, 2050 - descent(10), 2);
    EXPECT_NEAR(word(page, "80331").bottom, 1950 - descent(11), 2);
    // The customer number: the digit 1 and ndat in six zero-filled digits, beside the company.
    const auto number = word(page, "1000042");
    // _HD_ARAND 250 plus 700: the number starts 700 right of the address edge, on the company line
    // at 2250.
    EXPECT_NEAR(number.left, 250 + 700, 2);
    EXPECT_NEAR(number.bottom, 2250 - descent(10), 2);
    // The sender line sits 60 above the company line in 9 points; its trailing blanks are not a
    // word.
    EXPECT_NEAR(word(page, "Absender").bottom, 2310 - descent(9), 2);
}

// The caller's 14-point font must be the current one again after ADRPRINT and after HEADPRINT.
TEST_F(LetterTest, TheCallersFontIsSetAgainAfterwards) {
    address("");
    const pr::Font mine = pr::Font::fromCompoundName("14.Times New Roman");
    print([&](pr::PresSpace& ps) {
        pr::GRASETFONT(ps, mine);
        vok::ADRPRINT(ps);
        EXPECT_EQ(ps.font().familyName, mine.familyName);
        EXPECT_EQ(ps.font().nominalPointSize, 14);
        vok::HEADPRINT(ps);
        EXPECT_EQ(ps.font().familyName, mine.familyName);
    });
}

TEST_F(LetterTest, HeadLinesStepDownByTheirSizesAndEmptyOnesKeepTheirSpace) {
    plat::memvarAssign("_HD_TEXT2", Value("Zwei  "));
    plat::memvarAssign("_HD_FTON", Value(true));
    const auto page = print([](pr::PresSpace& ps) { vok::HEADPRINT(ps); });
    const auto two = word(page, "Zwei");
    EXPECT_NEAR(two.bottom, 2800 - 5 * 20 - 5 * 12 - descent(12), 2);
    EXPECT_NEAR(two.left, 200, 2);
    for (int i = 1; i <= 7; ++i) {
        const auto w = word(page, "Fuss" + std::to_string(i));
        EXPECT_NEAR(w.bottom, 100 + 300 - 50 * (i - 1) - descent(10), 2) << i;
        EXPECT_NEAR(w.left, 150, 2) << i;
    }
}

// With _HD_HDON false HEADPRINT draws nothing, even with a text and the footer switched on.
TEST_F(LetterTest, WithoutTheHeadSwitchNeitherHeadNorFooterIsDrawn) {
    plat::memvarAssign("_HD_HDON", Value(false));
    plat::memvarAssign("_HD_FTON", Value(true));
    plat::memvarAssign("_HD_TEXT1", Value("Eins"));
    const auto page = print([](pr::PresSpace& ps) { vok::HEADPRINT(ps); });
    EXPECT_EQ(page.words.size(), 1u);  // only the test's own mark
}

TEST_F(LetterTest, EachHeadLineHasItsOwnItalicSwitch) {
    plat::memvarAssign("_HD_TEXT1", Value("Kursiv"));
    plat::memvarAssign("_HD_TEXT2", Value("Gerade"));
    plat::memvarAssign("_HD_FITL1", Value(true));
    const auto page = print([](pr::PresSpace& ps) { vok::HEADPRINT(ps); });
    EXPECT_NEAR(word(page, "Kursiv").bottom, 2700 - descent(20), 2);
    EXPECT_NEAR(word(page, "Gerade").bottom, 2640 - descent(12), 2);
    std::string fonts;
    for (const auto& l : testsupport::commandLines("pdffonts '" + pr::lastPdfJob().string() + "'"))
        fonts += l + "\n";
    EXPECT_NE(fonts.find("Italic"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSans "), std::string::npos) << fonts;
}

TEST_F(LetterTest, APictureHeadHangsFromTheHeadPosition) {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString((dir / "KOPF.PNG").string())));
    plat::memvarAssign("_HD_BMPL1", Value(true));
    plat::memvarAssign("_HD_BMPF1", Value((dir / "KOPF.PNG").string() + "   "));
    plat::memvarAssign("_HD_TEXT1", Value("Eins"));
    const auto page = print([](pr::PresSpace& ps) { vok::HEADPRINT(ps); });
    EXPECT_TRUE(page.find("Eins").empty());
    const auto images =
        testsupport::commandLines("pdfimages -list '" + pr::lastPdfJob().string() + "'");
    ASSERT_EQ(images.size(), 3u);  // two heading lines and the picture
    // The picture, the third listed image, keeps its 40 by 20 pixels.
    EXPECT_NE(images[2].find("   40    20 "), std::string::npos) << images[2];
}

}  // namespace
