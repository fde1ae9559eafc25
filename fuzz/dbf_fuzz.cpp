// Feeds arbitrary bytes to the DBF and DBT readers: the input is a table file and its memo file
// ([2-byte length of the table][table][memo]). Opens it shared and exclusive, reads every
// record and field (memos too), parses a key expression taken from the input against it, and on
// the exclusive open writes, packs and reads again. Damage must come back as
// plat::RuntimeError, never as a crash, a hang or a wild read.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/error/error.h"
#include "platform/table/dbf.h"
#include "platform/table/keyexpr.h"

namespace {

using namespace plat;
using namespace plat::table;

const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::path("/dev/shm") / ("dbf_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void put(const std::filesystem::path& p, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void readAll(DbfFile& t, std::string_view expr) {
    const std::uint32_t count = t.recordCount();
    for (std::uint32_t r = 0; r <= count + 1 && r < 5000; ++r) {
        t.load(r);
        t.deleted();
        for (std::size_t i = 0; i < t.fields().size(); ++i) t.get(static_cast<int>(i));
    }
    t.structure();
    if (auto e = KeyExpr::tryParse(expr, t, "F", [](const std::string&) { return false; })) {
        e->evaluate(t);
    }
}

void writeSome(DbfFile& t) {
    t.load(1);
    for (std::size_t i = 0; i < t.fields().size(); ++i) {
        const int f = static_cast<int>(i);
        try {
            t.put(f, t.get(f));
        } catch (const RuntimeError&) {  // a value the field cannot hold back (too wide)
        }
    }
    t.setDeleted(true);
    t.append();
    t.pack();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t tableSize = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    const std::uint8_t* table = data + 2;
    const std::uint8_t* memo = table + tableSize;
    const std::size_t memoSize = size - 2 - tableSize;
    const auto dbf = scratch() / "F.DBF";
    put(dbf, table, tableSize);
    put(scratch() / "F.DBT", memo, memoSize);
    const std::string_view expr(reinterpret_cast<const char*>(memo),
                                std::min<std::size_t>(memoSize, 24));
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        try {
            auto t = DbfFile::open(dbf, mode);
            readAll(*t, expr);
            if (mode == OpenMode::Exclusive) {
                writeSome(*t);
                readAll(*t, expr);
            }
        } catch (const RuntimeError&) {
        }
        put(dbf, table, tableSize);  // the exclusive pass writes
        put(scratch() / "F.DBT", memo, memoSize);
    }
    return 0;
}
