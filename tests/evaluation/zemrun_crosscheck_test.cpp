// The run over the demo back office against an independent computation: a Perl script reads the
// journals and the store through Perl's XBase, sums them by the same rules and reads the ZEMART
// that the run wrote; every record must agree field by field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evaluation/run_fixture.h"
#include "support/command_lines.h"

#ifndef ZEMART_EXPECT_SCRIPT
#error "define ZEMART_EXPECT_SCRIPT as the path of tests/evaluation/zemart_expect.pl"
#endif

namespace {

namespace tbl = plat::table;
using plat::Date;
using testsupport::day;

// Fixture that writes one demo back office into the data folder and reopens its tables for each
// case.
class CrossCheck : public testsupport::RunFixture {
  protected:
    CrossCheck() {
        demo::Options o;
        o.lines = 12000;
        o.untilYear = 2024;
        o.untilMonth = 5;
        o.months = 4;
        demo::writeBackOffice(data(""), o);
    }

    // Closes every work area first, so each case starts from the same set of open tables. The main
    // journal opens only when withMainJournal is set, and an empty storeTable leaves the store
    // area unopened, as the last case needs.
    void openBackOffice(const std::string& storeTable) {
        tbl::DBCLOSEALL();
        open(vok::kAreaC1, "C1", data("RECHDAT.DBF"), data("RDDAT.NTX"));
        open(vok::kAreaL1, "L1", data("LIEFER.DBF"), data("LDAT.NTX"));
        if (withMainJournal) open(vok::kAreaHJ, "HJ", data("HJOURN.DBF"), data("HJOURN.NTX"));
        open(vok::kAreaF1, "F1", data("KJOURN.DBF"), data("KDAT.NTX"));
        if (!storeTable.empty()) {
            open(vok::kAreaD1, "D1", data(storeTable + ".DBF"), data(storeTable + ".NTX"));
        }
    }
};

TEST_F(CrossCheck, ZemartAgreesWithPerlXBase) {
    struct Case {
        Date from, to;
        const char* group;
        bool mainJournal, storePrice;
        const char* store;
    };
    const Case cases[] = {
        {day(1, 2), day(31, 5), "", true, false, "MLAGER"},
        {day(1, 4), day(30, 4), "", false, true, "ZLAGER"},
        {day(15, 3), day(14, 4), "FI", true, true, "MLAGER"},
        {day(1, 5), day(31, 5), "F", false, false, ""},
    };
    // The flags are set before openBackOffice because it reads withMainJournal. The run fixture's
    // state carries over from one case to the next.
    for (const Case& c : cases) {
        withMainJournal = c.mainJournal;
        withStorePrice = c.storePrice;
        openBackOffice(c.store);
        const vok::RunResult r = run(c.from, c.to, c.group);
        ASSERT_TRUE(r.completed());
        tbl::DBCLOSEALL();  // ZEMART on disk as the run left it

        // Passes the script positional arguments: the data folder, both dates as DTOS, the group,
        // the two flags as "1" or "0", and the store name, which may be empty.
        const auto lines = testsupport::perlLines(
            ZEMART_EXPECT_SCRIPT, {data("").string(), plat::DTOS(c.from), plat::DTOS(c.to), c.group,
                                   c.mainJournal ? "1" : "0", c.storePrice ? "1" : "0", c.store});
        std::vector<std::string> expected, got;
        std::string count;
        // The script's lines are sorted by prefix: EXP lines hold its own sums, GOT lines hold
        // ZEMART's records, and COUNT holds the line count it computed.
        for (const auto& l : lines) {
            if (l.starts_with("EXP ")) expected.push_back(l.substr(4));
            if (l.starts_with("GOT ")) got.push_back(l.substr(4));
            if (l.starts_with("COUNT ")) count = l.substr(6);
        }
        SCOPED_TRACE(plat::DTOC(c.from) + " - " + plat::DTOC(c.to) + " group '" + c.group + "'");
        // Keeps the case from passing when both lists come back empty.
        EXPECT_GT(expected.size(), 10u);
        EXPECT_EQ(count, std::to_string(r.count));
        // Asserted rather than expected, so the loop below never indexes past the end of got.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i], expected[i]) << "record " << i + 1;
        }
    }
}

}  // namespace
