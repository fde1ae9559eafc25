#include "print/artprint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "data/dialog_support.h"
#include "evaltable/artcreate.h"
#include "platform/gui/msgbox.h"
#include "platform/memvar/memvar.h"
#include "platform/print/print.h"
#include "platform/table/table.h"
#include "print/bsprlist.h"
#include "print/print_fixture.h"
#include "print/printlayout.h"
#include "settings/memvars.h"
#include "support/gui_app.h"
#include "support/pdf_words.h"
#include "support/temp_cwd.h"

namespace {

namespace tbl = plat::table;
namespace pr = plat::print;
using testsupport::PdfPage;
using testsupport::PdfWord;

using testsupport::kTitle;

class ArtPrint : public testsupport::PrintFixture {
  protected:
    ArtPrint() { pr::usePdfPrinters({"PDF-B", "PDF-A", "Laser"}, "PDF-B", cwd_.path("out")); }
    ~ArtPrint() override { pr::useSystemPrinters(); }

    // Runs ARTPRINT with `answer` acting in the printer choice; the pages of the job it printed
    // (none when it printed nothing).
    std::optional<std::vector<PdfPage>> print(std::function<void(QWidget*)> answer) {
        const auto before = pr::lastPdfJob();
        printAnswering(std::move(answer));
        if (pr::lastPdfJob() == before) return std::nullopt;
        job_ = pr::lastPdfJob();
        if (!testsupport::havePdftotext()) return std::vector<PdfPage>{};
        return testsupport::pdfPages(job_);
    }

    std::filesystem::path job_;
};

#define NEED_PDFTOTEXT()                                                  \
    do {                                                                  \
        if (!testsupport::havePdftotext())                                \
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed"; \
    } while (0)

// The base line of a word, from the customer name's (drawn at 2800 in the same font).
double baseOf(const PdfPage& page, const PdfWord& w) {
    const auto name = page.find("Müller");
    return name.empty() ? -1 : w.bottom - name[0].bottom + vok::kPrintTop;
}

// The one word `text` on the base line y (±2).
std::optional<PdfWord> wordAt(const PdfPage& page, const std::string& text, double y) {
    for (const PdfWord& w : page.find(text))
        if (std::abs(baseOf(page, w) - y) <= 2) return w;
    return std::nullopt;
}

int rowsOn(const PdfPage& page) {
    int n = 0;
    for (const PdfWord& w : page.words) n += w.text.size() == 5 && w.text[0] == 'A';
    return n;
}

TEST_F(ArtPrint, SixtyThreeRecordsFillTwoPagesWithTheirHeaders) {
    NEED_PDFTOTEXT();
    fill(63);
    const auto pages = print(enter);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 2u);
    for (int p = 0; p < 2; ++p) {
        const PdfPage& page = (*pages)[p];
        SCOPED_TRACE("page " + std::to_string(p + 1));
        ASSERT_EQ(page.find("Müller").size(), 1u) << "customer name, OEM converted";
        EXPECT_NEAR(page.find("Müller")[0].left, 100, 2);
        const auto vok = wordAt(page, "VOK->ZEM", 2740);
        ASSERT_TRUE(vok);
        EXPECT_NEAR(vok->left, 100, 2);
        const std::string from = p == 0 ? "01.11.2026" : "01.12.2026";
        EXPECT_TRUE(wordAt(page, from, 2740)) << "the period of the page's first record";
        const auto sheet = wordAt(page, std::to_string(p + 1), 2740);
        ASSERT_TRUE(sheet);
        EXPECT_NEAR(sheet->right, 1900, 2);
        ASSERT_TRUE(wordAt(page, "Blatt", 2740));

        const std::pair<const char*, int> left[] = {
            {"Warengruppe", 100}, {"Artikelnummer", 370}, {"Artikelbezeichnung", 610}};
        for (const auto& [text, x] : left) {
            const auto w = wordAt(page, text, 2660);
            ASSERT_TRUE(w) << text;
            EXPECT_NEAR(w->left, x, 2) << text;
        }
        const std::pair<const char*, int> right[] = {{"Menge", 1500}, {"Verkauf", 1900}};
        for (const auto& [text, x] : right) {
            const auto w = wordAt(page, text, 2660);
            ASSERT_TRUE(w) << text;
            EXPECT_NEAR(w->right, x, 2) << text;
        }
    }
    EXPECT_EQ(rowsOn((*pages)[0]), 62);
    EXPECT_EQ(rowsOn((*pages)[1]), 1);
    for (int p = 1; p <= 2; ++p) {
        const auto rule = testsupport::pdfRaster(job_, p).lineAt(2710);
        EXPECT_NEAR(rule.first, 100, 2) << "rule on page " << p;
        EXPECT_NEAR(rule.second, 1900, 2) << "rule on page " << p;
    }
    // Rows: 40 apart from 2600 down to 160; numbers end at 1500, dates at 1900.
    const std::tuple<int, int, int> rows[] = {
        {0, 1, 2600}, {0, 2, 2560}, {0, 61, 200}, {0, 62, 160}, {1, 63, 2600}};
    for (const auto& [p, i, y] : rows) {
        const PdfPage& page = (*pages)[p];
        char artnr[16];
        std::snprintf(artnr, sizeof artnr, "A%04d", i);
        SCOPED_TRACE(artnr);
        const auto nr = wordAt(page, artnr, y);
        ASSERT_TRUE(nr);
        EXPECT_NEAR(nr->left, 370, 2);
        const auto group = wordAt(page, "G" + std::to_string(i % 7), y);
        ASSERT_TRUE(group);
        EXPECT_NEAR(group->left, 100, 2);
        const auto qty = wordAt(page, std::to_string(quantity(i)), y);
        ASSERT_TRUE(qty);
        EXPECT_NEAR(qty->right, 1500, 2);
        char date[16];
        std::snprintf(date, sizeof date, "%02d.%02d.2026", 1 + i % 28, i > 62 ? 12 : 11);
        const auto last = wordAt(page, date, y);
        ASSERT_TRUE(last);
        EXPECT_NEAR(last->right, 1900, 2);
    }
    const auto text = wordAt((*pages)[0], "Größe", 2600);
    ASSERT_TRUE(text) << "article text, OEM converted";
    EXPECT_NEAR(text->left, 610, 2);
    tbl::DBSELECTAREA(vok::kArtArea);
    EXPECT_TRUE(tbl::DBEOF()) << "the record pointer is left at the end";
}

// One printed text of a line: what was printed there in full, whether it is a figure (shown
// whole or as "#" marks, never cut) or a text (cut to a beginning), and where its column lies:
// a left-aligned one starts at x and must end a gap before `limit`; a right-aligned one ends at x
// and must start a gap after `limit`.
struct PrintedText {
    std::string full;
    bool figure;
    bool right;
    double x;
    double limit;
};

// The words of the line, read from the left, as the texts of its columns; an empty string when
// they are not those texts (each cut to a beginning or, for a figure, whole or "#" marks).
// Where the print's lines overlap on paper (the font is taller than the 60 units between the
// headings and the row), pdftotext may join the end of one line to the start of another into
// one word; such a word is then not held against the line.
std::string checkLine(const std::vector<PdfWord>& line, const std::vector<PrintedText>& columns,
                      bool linesOverlap) {
    constexpr double kGap = 5;  // half a millimetre at least between two columns
    std::string failure;
    std::size_t w = 0;
    double lastRight = -1;
    for (const PrintedText& c : columns) {
        std::string shown;
        double left = 1e9, right = -1;
        while (w < line.size()) {
            const std::string& word = line[w].text;
            bool fits;
            if (c.figure) {
                fits = shown.empty() &&
                       (word == c.full || word.find_first_not_of('#') == std::string::npos);
            } else {
                const std::string next = shown.empty() ? word : shown + " " + word;
                fits = c.full.rfind(next, 0) == 0;
            }
            if (!fits) break;
            shown = shown.empty() ? word : shown + " " + word;
            left = std::min(left, line[w].left);
            right = std::max(right, line[w].right);
            ++w;
        }
        if (shown.empty()) continue;
        const std::string at = "\"" + shown + "\" from " + std::to_string(left) + " to " +
                               std::to_string(right) + ": ";
        if (c.right) {
            if (std::abs(right - c.x) > 2) failure += at + "not ended at its column's edge; ";
            if (left < c.limit + kGap) failure += at + "leaves its column; ";
        } else {
            if (std::abs(left - c.x) > 2) failure += at + "not begun at its column's edge; ";
            if (right > c.limit - kGap) failure += at + "leaves its column; ";
        }
        if (lastRight >= 0 && left - lastRight < kGap)
            failure += at + "touches the column before; ";
        if (left < vok::kPrintLeft - 1 || right > vok::kPrintRight + 1)
            failure += at + "leaves the line; ";
        lastRight = right;
    }
    for (; w < line.size() && !linesOverlap; ++w)
        failure += "\"" + line[w].text + "\" belongs to no column; ";
    return failure;
}

// The lines of a page, from the top: words whose lowest points lie close together, left to right.
std::vector<std::vector<PdfWord>> linesOf(const PdfPage& page) {
    std::vector<PdfWord> words = page.words;
    std::sort(words.begin(), words.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.bottom > b.bottom; });
    std::vector<std::vector<PdfWord>> lines;
    for (const PdfWord& w : words) {
        // Lines lie 40 units apart at least; glyphs of one line from another font sit a little
        // lower or higher.
        if (lines.empty() || lines.back().back().bottom - w.bottom > 25) lines.emplace_back();
        lines.back().push_back(w);
    }
    for (auto& line : lines)
        std::sort(line.begin(), line.end(),
                  [](const PdfWord& a, const PdfWord& b) { return a.left < b.left; });
    return lines;
}

// With every font and size that the font choice offers (as Qt's font dialog lists them), the
// printed columns keep apart and every text stays in its column: a text too long is cut at the
// column's edge, a figure too long shows as "#" marks. The families are shared out among a few
// tests, each printing every size of its families.
constexpr int kFontShares = 8;
class OfferedFonts : public ArtPrint, public ::testing::WithParamInterface<int> {};

TEST_P(OfferedFonts, KeepTheColumnsApart) {
    NEED_PDFTOTEXT();
    vok::openEvaluationTable("C:\\VOKDATEN\\", vok::ZemartOpener::Tables);
    const std::string group(13, 'M'), article(13, 'W');
    const std::string text = "Leinwand XXL Wandbild gerahmt WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    tbl::DBAPPEND();
    tbl::FIELDPUT("AGRUP", group);
    tbl::FIELDPUT("ARTNR", article);
    tbl::FIELDPUT("ARTBE", text);
    tbl::FIELDPUT("ANZAL", plat::Value(9999999999.0));
    tbl::FIELDPUT("DATUM", plat::Date::fromYmd(2026, 2, 28));
    tbl::FIELDPUT("DATA", plat::Date::fromYmd(2026, 2, 1));
    tbl::FIELDPUT("DATB", plat::Date::fromYmd(2026, 2, 28));
    tbl::DBCOMMIT();
    const std::string period = "VOK->ZEM Auswertung vom 01.02.2026 bis 28.02.2026";
    const std::vector<std::vector<PrintedText>> expected = {
        {{"Müller Foto GmbH", false, false, 100, 1900}},
        {{period, false, false, 100, 1900}, {"Blatt 1", false, true, 1900, 100}},
        {{"Warengruppe", false, false, 100, 370},
         {"Artikelnummer", false, false, 370, 610},
         {"Artikelbezeichnung", false, false, 610, 1500},
         {"Menge", false, true, 1500, 610},
         {"letzter Verkauf", false, true, 1900, 1500}},
        {{group, false, false, 100, 370},
         {article, false, false, 370, 610},
         {text, false, false, 610, 1500},
         {"9999999999", true, true, 1500, 610},
         {"28.02.2026", true, true, 1900, 1500}},
    };

    int fonts = 0;
    const QStringList families = QFontDatabase::families();
    for (int f = GetParam(); f < families.size(); f += kFontShares) {
        const QString& family = families[f];
        if (QFontDatabase::isPrivateFamily(family)) continue;
        QList<int> sizes = QFontDatabase::pointSizes(family);
        if (sizes.isEmpty()) sizes = QFontDatabase::standardSizes();
        for (const int size : sizes) {
            // As the font choice writes it into the settings: "10.DEJAVU SERIF".
            const std::string setting =
                (QString::number(size) + "." + family).toUpper().toStdString();
            SCOPED_TRACE(setting);
            ++fonts;
            pr::Printer device;
            ASSERT_TRUE(device.create("PDF-B"));
            pr::PresSpace ps(device, device.paperSize());
            pr::GRASETFONT(ps, vok::printFont(setting));
            const auto box = pr::GRAQUERYTEXTBOX(ps, "Mg");
            const bool linesOverlap = box[0].y - box[1].y > 60;
            vok::printList(ps, {}, nullptr);
            const auto pages = testsupport::pdfPages(pr::lastPdfJob());
            ASSERT_EQ(pages.size(), 1u);
            // Matched from the row upwards: with the largest sizes the customer name at the top
            // reaches beyond the paper's edge, and pdftotext drops it.
            const auto lines = linesOf(pages[0]);
            ASSERT_GE(lines.size(), 2u);
            ASSERT_LE(lines.size(), expected.size());
            const std::size_t skipped = expected.size() - lines.size();
            for (std::size_t i = 0; i < lines.size(); ++i)
                EXPECT_EQ(checkLine(lines[i], expected[skipped + i], linesOverlap), "")
                    << "line " << skipped + i + 1;
        }
    }
    if (GetParam() == 0) {
        EXPECT_GT(fonts, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, OfferedFonts, ::testing::Range(0, kFontShares));

TEST_F(ArtPrint, SixtyTwoRecordsGiveOnePageNoneGiveNoJob) {
    NEED_PDFTOTEXT();
    fill(62);
    const auto pages = print(enter);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_EQ(rowsOn((*pages)[0]), 62);

    tbl::DBSELECTAREA(vok::kArtArea);
    tbl::DBZAP();
    QString count;
    EXPECT_FALSE(print([&count](QWidget* dlg) {
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->text().contains("Daten")) count = l->text();
        enter(dlg);
    }));
    EXPECT_EQ(count, "keine Daten!");
}

// A table that no run completed (its run's mark is left) is printed only when the user says so;
// "Nein" is the default and prints nothing.
TEST_F(ArtPrint, ATableNoRunCompletedIsPrintedOnlyWhenTheUserSaysSo) {
    fill(3);
    vok::markRunStarted();
    const auto before = pr::lastPdfJob();
    plat::setNextAnswer(plat::MBID_NO);
    vok::ARTPRINT(nullptr);
    EXPECT_EQ(pr::lastPdfJob(), before) << "printed after Nein";
    EXPECT_NE(plat::lastMessageBox().text.find("Trotzdem drucken ?"), std::string::npos);
    EXPECT_EQ(plat::lastMessageBox().defaultButton, 2);

    plat::setNextAnswer(plat::MBID_YES);
    const int boxes = plat::messageBoxCount();
    const auto pages = print(enter);
    ASSERT_TRUE(pages) << "nothing printed after Ja";
    EXPECT_EQ(plat::messageBoxCount(), boxes + 1);
    if (!pages->empty()) {
        EXPECT_EQ(rowsOn((*pages)[0]), 3);
    }

    // Once a run completed, no question.
    vok::markRunEnded();
    const int quiet = plat::messageBoxCount();
    ASSERT_TRUE(print(enter));
    EXPECT_EQ(plat::messageBoxCount(), quiet);
}

TEST_F(ArtPrint, PrinterChoiceListsSortedAndMarksTheDefault) {
    fill(63);
    QStringList items;
    int row = -1;
    QString pages, status;
    print([&](QWidget* dlg) {
        auto* list = dlg->findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        row = list->currentRow();
        for (QLabel* l : dlg->findChildren<QLabel*>()) {
            if (l->text().contains("Seite")) pages = l->text();
            if (l->text().startsWith("Auswertung auf")) status = l->text();
        }
        key(dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(items, (QStringList{"01.  Laser", "02.  PDF-A", "03.  PDF-B"}));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(pages, "2 Seiten");
    EXPECT_EQ(status, "Auswertung auf Drucker PDF-B");
}

TEST_F(ArtPrint, AnswersOfThePrinterChoice) {
    fill(3);
    using Answer = std::function<void(QWidget*)>;
    auto button = [](QWidget* dlg, const char* caption) {
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == caption) testsupport::clickButton(b);
    };
    // Marks the entry above the default and answers once the status line follows.
    auto markUpThen = [](Answer then) -> Answer {
        return [then](QWidget* dlg) {
            key(dlg, Qt::Key_Up);
            testsupport::whenTrue([dlg] { return statusNames(dlg, "PDF-A"); },
                                  [then, dlg] { then(dlg); });
        };
    };
    struct Case {
        const char* name;
        Answer answer;
        const char* printer;  // nullptr: nothing printed
    };
    const std::vector<Case> cases = {
        {"Esc", [](QWidget* d) { key(d, Qt::Key_Escape); }, nullptr},
        {"Enter", enter, "PDF-B"},
        {"print button", [=](QWidget* d) { button(d, "drucken=ENTER"); }, "PDF-B"},
        {"cancel button", [=](QWidget* d) { button(d, "Abbruch=ESC"); }, nullptr},
        {"close box", [](QWidget* d) { d->close(); }, "PDF-B"},
        {"marked, then Enter", markUpThen(enter), "PDF-A"},
        {"marked, then Esc", markUpThen([](QWidget* d) { key(d, Qt::Key_Escape); }), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = print(c.answer);
        ASSERT_EQ(pages.has_value(), c.printer != nullptr);
        if (c.printer) {
            EXPECT_EQ(job_.filename().string().rfind(std::string(c.printer) + "-", 0), 0u) << job_;
        }
        EXPECT_EQ(testsupport::shownWindow(kTitle), nullptr);
    }
}

TEST_F(ArtPrint, NoPrinterInstalled) {
    pr::usePdfPrinters({}, "", cwd_.path("out"));
    const int boxes = plat::messageBoxCount();
    plat::setNextAnswer(plat::MBID_OK);
    vok::ARTPRINT(nullptr);
    EXPECT_EQ(plat::messageBoxCount(), boxes + 1);
    EXPECT_EQ(plat::lastMessageBox().text, "Fehler - Es sind keine Drucker installiert!");
    EXPECT_EQ(plat::lastMessageBox().title, "Auswertung drucken");
    tbl::DBSELECTAREA(vok::kArtArea);
    EXPECT_FALSE(tbl::USED()) << "the evaluation table is not touched";
    EXPECT_FALSE(std::filesystem::exists(cwd_.path("drive/VOKDATEN/ZEMART.DBF")));
}

TEST_F(ArtPrint, TheOpenTableIsPrintedInItsOrder) {
    NEED_PDFTOTEXT();
    fill(3, {3, 1, 2});
    tbl::ORDSETFOCUS(0);  // record order
    vok::settings::set(vok::settings::Text::DataFolder, "C:\\NIRGENDS");
    const auto pages = print(enter);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_TRUE(wordAt((*pages)[0], "A0003", 2600));
    EXPECT_TRUE(wordAt((*pages)[0], "A0001", 2560));
}

TEST_F(ArtPrint, MenuPrintReopensTheTableWithItsIndex) {
    NEED_PDFTOTEXT();
    fill(3, {3, 1, 2});
    tbl::DBCLOSEALL();
    std::filesystem::remove(cwd_.path("drive/VOKDATEN/ZEMART.NTX"));
    // Open in record order, without its index, and away from the top.
    tbl::DBSELECTAREA(vok::kArtArea);
    ASSERT_TRUE(
        tbl::DBUSEAREA(cwd_.path("drive/VOKDATEN/ZEMART.DBF"), "ART", tbl::OpenMode::Exclusive));
    tbl::DBGOBOTTOM();
    const auto before = pr::lastPdfJob();
    testsupport::whenShown(kTitle, [](QWidget* dlg) {
        testsupport::whenWaiting([] { return true; }, [dlg] { enter(dlg); });
    });
    vok::ARTDRUCK("C:\\VOKDATEN\\");
    ASSERT_NE(pr::lastPdfJob(), before);
    EXPECT_TRUE(std::filesystem::exists(cwd_.path("drive/VOKDATEN/ZEMART.NTX")));
    const auto pages = testsupport::pdfPages(pr::lastPdfJob());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(wordAt(pages[0], "A0001", 2600)) << "article-number order, from the first record";
    EXPECT_TRUE(wordAt(pages[0], "A0002", 2560));
    EXPECT_TRUE(wordAt(pages[0], "A0003", 2520));
}

TEST_F(ArtPrint, MenuPrintWithoutTableCreatesIt) {
    std::filesystem::remove(cwd_.path("drive/VOKDATEN/ZEMART.DBF"));
    cwd_.write("drive/VOKDATEN/ZEMART.NTX", "left over");
    QString count;
    testsupport::whenShown(kTitle, [&count](QWidget* dlg) {
        testsupport::whenWaiting([] { return true; },
                                 [&count, dlg] {
                                     for (QLabel* l : dlg->findChildren<QLabel*>())
                                         if (l->text().contains("Daten")) count = l->text();
                                     key(dlg, Qt::Key_Escape);
                                 });
    });
    vok::ARTDRUCK("C:\\VOKDATEN\\");
    EXPECT_EQ(count, "keine Daten!");
    tbl::DBSELECTAREA(vok::kArtArea);
    ASSERT_TRUE(tbl::USED());
    EXPECT_EQ(tbl::LASTREC(), 0u);
    EXPECT_EQ(tbl::INDEXKEY(1), "(ART->ARTNR)");
}

}  // namespace
