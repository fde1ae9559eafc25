// One walk through a journal's date index: a record met twice under one key is damage; one met
// again under another key was re-dated by another program meanwhile and counts once.
#include "evaluation/indexwalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "platform/table/ntx.h"
#include "support/temp_cwd.h"

namespace {

namespace tbl = plat::table;
using plat::Value;

class Walk : public ::testing::Test {
  protected:
    // A journal of three lines, dated the 1st, 2nd and 3rd, with its index on DTOS(KDAT) plus
    // the extra entries given.
    void journal(const std::vector<std::pair<std::string, std::uint32_t>>& extra) {
        tbl::DbfFile::create(file("J.DBF"), {{"KDAT", 'D', 8, 0}});
        {
            auto t = tbl::DbfFile::open(file("J.DBF"), tbl::OpenMode::Exclusive);
            for (int d = 1; d <= 3; ++d) {
                t->append();
                t->put(0, Value(plat::Date::fromYmd(2026, 9, d)));
                t->flush();
            }
        }
        {
            tbl::Workspace ws;
            ASSERT_TRUE(ws.use(file("J.DBF"), "F1", tbl::OpenMode::Exclusive));
            ws.current().createIndex(file("J.NTX"), "DTOS(KDAT)");
        }
        auto x = tbl::NtxFile::open(file("J.NTX"), tbl::NtxFile::Mode::Exclusive);
        for (const auto& [key, recno] : extra) x->insert(key, recno);
        x->flush();
    }
    // Rewrites a record's date in the file, as the back office does.
    void redate(std::uint32_t recno, const char* dtos) {
        std::uint64_t at = 0;
        {
            auto t = tbl::DbfFile::open(file("J.DBF"), tbl::OpenMode::ReadOnly);
            at = t->headerLength() + std::uint64_t{recno - 1} * t->recordLength() +
                 t->fields()[0].offset;
        }
        std::fstream io(file("J.DBF"), std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(static_cast<std::streamoff>(at));
        io.write(dtos, 8);
    }
    std::filesystem::path file(const char* name) const { return cwd_.path(name); }

    testsupport::TempCwd cwd_;
};

// Walks the whole index; the records checked true, in walk order, and the error if one came.
struct Walked {
    std::vector<std::uint32_t> counted;
    std::string error;
};
Walked walkAll(tbl::WorkArea& a, const std::function<void(std::uint32_t)>& after = {}) {
    Walked w;
    const plat::ScopedErrorHandler box(
        [](const plat::ErrorInfo& e) -> plat::ErrorAction { throw plat::RuntimeError(e); });
    try {
        a.goTop();
        vok::IndexWalk walk(a);
        for (; !a.eof(); a.skip(1)) {
            if (walk.check()) w.counted.push_back(a.recno());
            if (after) after(a.recno());
        }
    } catch (const plat::RuntimeError& e) {
        w.error = e.info().description;
    }
    return w;
}

TEST_F(Walk, ARecordTwiceUnderOneKeyIsDamage) {
    journal({{"20260902", 2}});
    tbl::Workspace ws;
    ASSERT_TRUE(ws.use(file("J.DBF"), "F1", tbl::OpenMode::Shared));
    ws.current().setIndex({file("J.NTX")});
    const Walked w = walkAll(ws.current());
    EXPECT_NE(w.error.find("fehlt oder fehlerhaft!"), std::string::npos) << w.error;
    EXPECT_NE(w.error.find("J.NTX"), std::string::npos) << w.error;
}

// The back office moves line 1 from the 1st to the 3rd while the walk is past it: the index has
// it under its new key too by the time the walk gets there. Counted once, where it was met.
TEST_F(Walk, ARecordReDatedBehindTheWalkCountsOnce) {
    journal({{"20260903", 1}});
    tbl::Workspace ws;
    ASSERT_TRUE(ws.use(file("J.DBF"), "F1", tbl::OpenMode::Shared));
    ws.current().setIndex({file("J.NTX")});
    bool moved = false;
    const Walked w = walkAll(ws.current(), [&](std::uint32_t recno) {
        if (recno == 1 && !moved) {
            redate(1, "20260903");
            moved = true;
        }
    });
    EXPECT_EQ(w.error, "");
    EXPECT_EQ(w.counted, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(Walk, ASoundIndexCountsEveryRecordOnce) {
    journal({});
    tbl::Workspace ws;
    ASSERT_TRUE(ws.use(file("J.DBF"), "F1", tbl::OpenMode::Shared));
    ws.current().setIndex({file("J.NTX")});
    const Walked w = walkAll(ws.current());
    EXPECT_EQ(w.error, "");
    EXPECT_EQ(w.counted, (std::vector<std::uint32_t>{1, 2, 3}));
}

}  // namespace
