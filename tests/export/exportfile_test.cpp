// The export file: whole files byte for byte against an expectation built from the table's
// values, the columns that overflow, and writes that fail.
#include "export/exportfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "export/exportline.h"
#include "export/zemart_rows.h"
#include "platform/fs/fs.h"
#include "platform/value/runtime.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"
#include "support/temp_cwd.h"

namespace {

namespace tbl = plat::table;
using testsupport::ZemContext;
using testsupport::ZemRow;

const plat::Date kFrom = plat::Date::fromYmd(2026, 5, 1);
const plat::Date kTo = plat::Date::fromYmd(2026, 5, 31);
const plat::Date kToday = plat::Date::fromYmd(2026, 6, 3);

vok::ExportContext contextOf(const ZemContext& c) {
    return {c.customer, c.branchNo, c.branchName, c.companyNo, c.currency, kToday};
}

class ExportFile : public ::testing::Test {
  protected:
    ExportFile() {
        cwd_.mkdirs("drive/DATA");
        cwd_.mkdirs("out");
        cwd_.mapDrive('c', "drive");
    }
    ~ExportFile() override { tbl::DBCLOSEALL(); }

    std::string out(const std::string& name = "VOK2ZEM.TXT") const {
        return cwd_.path("out/" + name);
    }
    // The names in the output folder.
    std::vector<std::string> outFolder() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(cwd_.path("out")))
            names.push_back(e.path().filename().string());
        return names;
    }
    vok::ExportWrite write(const ZemContext& c, std::vector<long>* counts = nullptr) {
        return vok::writeExportFile(out(), contextOf(c), "12:34:56", [counts](long n) {
            if (counts) counts->push_back(n);
        });
    }

    // The offset of a ZEMART field within its record, after the deletion flag.
    static std::size_t fieldOffset(const char* name) {
        std::size_t offset = 0;
        for (int n = 1; n < tbl::FIELDPOS(name); ++n)
            offset += static_cast<std::size_t>(tbl::currentArea().table().fields()[n - 1].width);
        return offset;
    }

    testsupport::TempCwd cwd_;
};

TEST_F(ExportFile, WholeFileByteForByte) {
    const std::vector<ZemRow> rows = testsupport::edgeRows();
    struct Case {
        const char* name;
        ZemContext ctx;
    } cases[] = {
        {"three letters with blanks around",
         {"Foto M\x81ller", "7",
          "Filiale S\x81"
          "d",
          "0815", " EUR"}},
        {"three letters, no blanks", {"Kunde", "12", "Mitte", "42", "EUR"}},
        {"two letters", {"Kunde", "1", "Nord", "1", "DM  "}},
        {"long texts cut, branch number cut to 3",
         {"Drogerie und Fotohaus am Markt", "12345", "Filiale am alten Rathausplatz", "1234  ",
          "SFR"}},
        {"settings left empty", {"", "", "", "", ""}},
    };
    testsupport::fillZemart("C:\\DATA\\", rows, kFrom, kTo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<long> counts;
        const vok::ExportWrite done = write(c.ctx, &counts);
        ASSERT_EQ(done.error, 0);
        EXPECT_EQ(done.records, 5);
        EXPECT_EQ(counts, (std::vector<long>{1, 2, 3, 4, 5}));
        EXPECT_EQ(testsupport::readFile(out()),
                  testsupport::expectedFile(rows, c.ctx, kToday, kFrom, kTo, "12:34"));
    }
    EXPECT_EQ(outFolder(), std::vector<std::string>{"VOK2ZEM.TXT"});
}

// Columns that spot-check the expectation itself, so a fault shared by the code and the
// expectation shows too.
TEST_F(ExportFile, ColumnsAsTheInstituteReadsThem) {
    testsupport::fillZemart("C:\\DATA\\", testsupport::edgeRows(), kFrom, kTo);
    ASSERT_EQ(write({"Kunde", "12345", "Nord", "0815", "  EUR "}).error, 0);
    const std::string file = testsupport::readFile(out());
    EXPECT_EQ(file.substr(0, 61),
              "ZEM2VOK  Auswertung vom  01.05.2026  bis  31.05.2026  12:34\r\n");
    std::vector<std::string> lines;
    for (std::size_t at = 63; at < file.size(); at += 291) {
        lines.push_back(file.substr(at, 289));
        EXPECT_EQ(file.substr(at + 289, 2), "\r\n");
    }
    ASSERT_EQ(lines.size(), 5u);
    const auto cols = [](const std::string& l, int a, int b) {
        return l.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
    };
    // Line 2 is 4001234567890: 3 x 10.00, with umlauts.
    EXPECT_EQ(cols(lines[1], 21, 23), "123");
    EXPECT_EQ(cols(lines[1], 48, 55), "03062026");
    EXPECT_EQ(cols(lines[1], 71, 76), "     0");
    EXPECT_EQ(cols(lines[1], 136, 144), "K\xe4se mild");  // ä in CP1252
    EXPECT_EQ(cols(lines[1], 196, 204),
              "Gr\xf6\xdf"
              "e \xc4\xd6\xdc");
    EXPECT_EQ(cols(lines[1], 256, 262), "   1250");
    EXPECT_EQ(cols(lines[1], 263, 269), "    300");
    EXPECT_EQ(cols(lines[1], 270, 276), "    333");
    EXPECT_EQ(cols(lines[1], 277, 285), "     1000");
    EXPECT_EQ(cols(lines[1], 286, 289), " EUR");
    // Returns: a minus sign before the digits.
    EXPECT_EQ(cols(lines[2], 256, 285), "   -125   -200    299     -598");
    // Nothing: zeros; turnover without quantity: no average.
    EXPECT_EQ(cols(lines[3], 256, 285), "      0      0      0        0");
    EXPECT_EQ(cols(lines[4], 256, 285), "    400      0      0     1250");
    // The widest values that still fit.
    EXPECT_EQ(cols(lines[0], 256, 285), "99999999999900  10000999999999");
}

// The figure a row gives in one column of the record line; a row of four whose middle article
// is the one that does not fit.
struct Overflow {
    const char* name;
    double best, anzal, preis;
    const char* raw;  // the PREIS field's bytes as another program wrote them, or nullptr
    const char* column;
    const char* said;
};

// A figure too wide for its columns refuses the whole export: the message names the article and
// the columns, the older export stays byte for byte, nothing is left over.
TEST_F(ExportFile, AFigureThatDoesNotFitRefusesTheExport) {
    const Overflow cases[] = {
        {"stock of 100000", 100000, 1, 1, nullptr, "Spalten 256-262", "Bestand 100000.00"},
        {"quantity of 100000", 0, 100000, 1, nullptr, "Spalten 263-269", "Menge 100000.00"},
        {"returns of 10000", 0, -10000, -1, nullptr, "Spalten 263-269", "Menge -10000.00"},
        {"average of 10 million", 0, 1, 9999999.99, nullptr, "Spalten 270-276",
         "Durchschnittspreis 9999999.99"},
        // A value from a table written elsewhere: our own engine refuses it in N(10,2).
        {"turnover of 10 million", 0, 0, 0, "  10000000", "Spalten 277-285", "Umsatz 10000000.00"},
    };
    const ZemContext ctx{"K", "1", "F", "1", "EUR"};
    for (const Overflow& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZemRow> rows = testsupport::edgeRows();
        rows.resize(2);
        rows.push_back({" 1", "1", "", "4711", "",
                        "Gro\xe1"
                        "auftrag",
                        "", c.best, c.anzal, c.preis});
        testsupport::fillZemart("C:\\DATA\\", rows, kFrom, kTo);
        if (c.raw) {
            // The third record appended.
            const std::size_t at = tbl::HEADER() + 2 * tbl::RECSIZE() + 1 + fieldOffset("PREIS");
            tbl::DBCLOSEALL();
            {
                std::fstream f(cwd_.path("drive/DATA/ZEMART.DBF"),
                               std::ios::in | std::ios::out | std::ios::binary);
                f.seekp(static_cast<std::streamoff>(at));
                f.write(c.raw, 10);
            }
            vok::openEvaluationTable("C:\\DATA\\", vok::ZemartOpener::Tables);
        }
        testsupport::writeFile(out(), "older export\r\n");

        const vok::ExportWrite done = write(ctx);
        EXPECT_EQ(done.error, 0);
        EXPECT_EQ(done.records, 0);
        EXPECT_FALSE(done.written());
        EXPECT_EQ(done.refused.rfind("Artikel 4711 (Gro\xc3\x9f"
                                     "auftrag):\n",
                                     0),
                  0u)
            << done.refused;
        EXPECT_NE(done.refused.find(c.said), std::string::npos) << done.refused;
        EXPECT_NE(done.refused.find(c.column), std::string::npos) << done.refused;
        EXPECT_EQ(vok::exportFailedText("VOK2ZEM.TXT", done),
                  "Datei VOK2ZEM.TXT nicht geschrieben: Wert passt nicht in die Datei !");
        EXPECT_EQ(testsupport::readFile(out()), "older export\r\n");
        EXPECT_EQ(outFolder(), std::vector<std::string>{"VOK2ZEM.TXT"});
        tbl::DBCLOSEALL();
    }
}

// A company number the four columns cannot carry is refused before anything is written; one that
// fits them, trailing blanks aside, goes out.
TEST_F(ExportFile, ACompanyNumberLongerThanItsColumnsRefusesTheExport) {
    testsupport::fillZemart("C:\\DATA\\", testsupport::edgeRows(), kFrom, kTo);
    struct Case {
        const char* number;
        bool refused;
    } cases[] = {
        {"12345 ", true}, {"123456", true}, {" 1234", true}, {"1234  ", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        testsupport::writeFile(out(), "older export\r\n");
        const vok::ExportWrite done = write({"K", "1", "F", c.number, "EUR"});
        EXPECT_EQ(done.written(), !c.refused);
        if (c.refused) {
            EXPECT_EQ(done.refused.rfind("Die ZEM Ges.-Nummer \"" + plat::TRIM(c.number) + "\"", 0),
                      0u)
                << done.refused;
            EXPECT_NE(done.refused.find("Spalten 44-47"), std::string::npos);
            EXPECT_NE(done.refused.find("\"Parameter\""), std::string::npos);
            EXPECT_EQ(testsupport::readFile(out()), "older export\r\n");
        } else {
            EXPECT_EQ(done.records, 5);
        }
        EXPECT_EQ(outFolder(), std::vector<std::string>{"VOK2ZEM.TXT"});
    }
}

// A failure part-way: no file under the real name, the older export untouched, nothing left over.
TEST_F(ExportFile, AFailedWriteKeepsTheOlderExport) {
    testsupport::fillZemart("C:\\DATA\\", testsupport::edgeRows(), kFrom, kTo);
    testsupport::writeFile(out(), "older export\r\n");
    const ZemContext ctx{"K", "1", "F", "1", "EUR"};

    // The injected full disk, at several points of the file.
    for (std::size_t cut : {0u, 61u, 700u}) {
        plat::testing::failAtomicWritesAfter(cut);
        const vok::ExportWrite done = write(ctx);
        plat::testing::failAtomicWritesAfter(std::nullopt);
        EXPECT_EQ(done.error, ENOSPC) << cut;
        EXPECT_EQ(testsupport::readFile(out()), "older export\r\n");
        EXPECT_EQ(outFolder(), std::vector<std::string>{"VOK2ZEM.TXT"});
    }

    // The kernel refusing the write: the file size limit stands in for a small disk.
    vok::ExportWrite done;
    {
        const testsupport::FileSizeLimit smallDisk(1000);
        done = write(ctx);
    }
    EXPECT_EQ(done.error, EFBIG);
    EXPECT_EQ(testsupport::readFile(out()), "older export\r\n");
    EXPECT_EQ(outFolder(), std::vector<std::string>{"VOK2ZEM.TXT"});

    // A missing folder.
    EXPECT_EQ(
        vok::writeExportFile(cwd_.path("nowhere/X.TXT"), contextOf(ctx), "12:00:00", {}).error,
        ENOENT);
}

// A folder the user may not write to. Root may write anywhere, so as root the write runs in a
// child process that has given up its rights.
TEST_F(ExportFile, AnUnwritableFolderWritesNothing) {
    testsupport::fillZemart("C:\\DATA\\", testsupport::edgeRows(), kFrom, kTo);
    cwd_.mkdirs("locked");
    testsupport::writeFile(cwd_.path("locked/VOK2ZEM.TXT"), "older export\r\n");
    ::chmod(cwd_.path("locked").c_str(), 0555);
    const std::string target = cwd_.path("locked/VOK2ZEM.TXT");
    const vok::ExportContext ctx = contextOf({"K", "1", "F", "1", "EUR"});

    int error = 0;
    if (::geteuid() != 0) {
        error = vok::writeExportFile(target, ctx, "12:00:00", {}).error;
    } else {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
            ::_exit(vok::writeExportFile(target, ctx, "12:00:00", {}).error);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        error = WEXITSTATUS(status);
        ASSERT_NE(error, 99) << "cannot drop the rights";
    }
    ::chmod(cwd_.path("locked").c_str(), 0755);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(testsupport::readFile(target), "older export\r\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(cwd_.path("locked")))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(ExportNumber, RoundedRightAlignedOrNothing) {
    struct Case {
        double value;
        int width;
        std::optional<std::string> text;
    } cases[] = {
        {0, 6, "     0"},
        {333.333, 7, "    333"},
        {12.5, 7, "     13"},
        {-12.5, 7, "    -13"},
        {-0.4, 7, "      0"},
        {9999999, 7, "9999999"},
        {9999999.4, 7, "9999999"},
        {9999999.5, 7, std::nullopt},
        {10000000, 7, std::nullopt},
        {-999999, 7, "-999999"},
        {-1000000, 7, std::nullopt},
        {999999999, 9, "999999999"},
        {1e9, 9, std::nullopt},
        {1e15, 9, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 9, std::nullopt},
        {std::numeric_limits<double>::infinity(), 9, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vok::exportNumber(c.value, c.width), c.text) << c.value;
    }
}

// Every number column refuses a figure one place too wide, and names itself; the widest figure
// that fits goes into the line.
TEST(ExportRecord, EachNumberColumnRefusesAFigureTooWide) {
    struct Case {
        const char* name;
        double lifhnr, best, anzal, preis;
        int first, last;  // 0: the line is whole
    } cases[] = {
        {"supplier", 1000000, 0, 0, 0, 71, 76},
        {"supplier below zero", -100000, 0, 0, 0, 71, 76},
        {"stock", 0, 100000, 0, 0, 256, 262},
        {"quantity", 0, 0, 100000, 1, 263, 269},
        {"average", 0, 0, 1, 100000, 270, 276},
        {"turnover", 0, 0, 1000, 10000000, 277, 285},
        {"turnover below zero", 0, 0, -1000, -1000000, 277, 285},
        {"all at their widest", 999999, 99999.99, 99999, 9999999.99, 0, 0},
    };
    const std::string prefix(55, 'p');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vok::ExportFields rec;
        rec.lifhnr = c.lifhnr;
        rec.best = c.best;
        rec.anzal = c.anzal;
        rec.preis = c.preis;
        std::string line;
        const vok::ExportNumberColumn* col = vok::EXPORTRECORD(line, prefix, rec, "EUR");
        if (c.first == 0) {
            EXPECT_EQ(col, nullptr);
            EXPECT_EQ(line.size(), vok::kExportLineWidth);
            EXPECT_EQ(line.find('*'), std::string::npos);
            continue;
        }
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->first, c.first);
        EXPECT_EQ(col->last, c.last);
    }
}

TEST(ExportTarget, FloppyDrivesAreCutToTheirRoot) {
    struct Case {
        const char* folder;
        const char* name;
        const char* usedFolder;
        const char* path;
        bool floppy;
    } cases[] = {
        {"A:\\EXPORT\\ZEM", "VOK2ZEM.TXT ", "A:", "A:\\VOK2ZEM.TXT", true},
        {"B:", "X.TXT", "B:", "B:\\X.TXT", true},
        {"a:\\sub", "X.TXT", "A:", "A:\\X.TXT", true},
        {"C:\\EXPORT   ", "VOK2ZEM.TXT", "C:\\EXPORT", "C:\\EXPORT\\VOK2ZEM.TXT", false},
        {"D:\\", "X.TXT", "D:\\", "D:\\\\X.TXT", false},
        {"/tmp/export", "X.TXT", "/tmp/export", "/tmp/export\\X.TXT", false},
        {"", "X.TXT", "", "\\X.TXT", false},
    };
    for (const Case& c : cases) {
        const vok::ExportTarget t = vok::exportTarget(c.folder, c.name);
        EXPECT_EQ(t.folder, c.usedFolder) << c.folder;
        EXPECT_EQ(t.path, c.path) << c.folder;
        EXPECT_EQ(t.floppy, c.floppy) << c.folder;
    }
}

}  // namespace
