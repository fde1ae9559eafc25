// Writes a starting corpus for dbf_fuzz: small valid tables of every field type, with memos,
// deleted records and a key expression at the start of the memo part.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/table/dbf.h"

using namespace plat;
using namespace plat::table;

namespace {

// Reads the whole file as raw bytes, with no text-mode translation.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const std::filesystem::path work = out / "work";
    std::filesystem::create_directories(work);
    // Three layouts: one with date, character, numeric and logical fields, one with a memo field,
    // and one with a 300-wide character field.
    const std::vector<std::vector<FieldSpec>> layouts = {
        {{"KDAT", 'D', 8, 0}, {"ARTNR", 'C', 13, 0}, {"PREIS", 'N', 10, 2}, {"STINK", 'L', 1, 0}},
        {{"A", 'C', 3, 0}, {"NOTIZ", 'M', 10, 0}},
        {{"N", 'N', 5, 0}, {"W", 'C', 300, 0}},
    };
    int n = 0;
    for (const auto& layout : layouts) {
        // Each layout is written with 0, 1 and 4 records, giving nine inputs, seed0 to seed8.
        for (int records : {0, 1, 4}) {
            const auto file = work / "T.DBF";
            DbfFile::create(file, layout);
            {
                // The inner block ends the table object's lifetime before its file is read back
                // below.
                auto t = DbfFile::open(file, OpenMode::Exclusive);
                for (int r = 0; r < records; ++r) {
                    t->append();
                    for (std::size_t i = 0; i < layout.size(); ++i) {
                        const int f = static_cast<int>(i);
                        switch (t->fields()[i].type) {
                            case 'C':
                                t->put(f, Value("x" + std::to_string(r)));
                                break;
                            case 'N':
                                // The values grow with r, e.g. r = 3 gives 4.5, so the records
                                // differ.
                                t->put(f, Value(r * 1.5));
                                break;
                            case 'D':
                                // With at most 4 records, r stays 0 to 3 and the months 1 to 4,
                                // always valid dates.
                                t->put(f, Value(Date::fromYmd(2024, 1 + r, 2)));
                                break;
                            case 'L':
                                t->put(f, Value(r % 2 == 0));
                                break;
                            case 'M':
                                // Memo lengths of 0, 300, 600 and 900 bytes, so an empty memo and
                                // memos of several sizes occur.
                                t->put(f,
                                       Value(std::string(static_cast<std::size_t>(r * 300), 'm')));
                                break;
                        }
                    }
                    // Only the 4-record tables reach r = 2, so only they hold a deleted record.
                    if (r == 2) t->setDeleted(true);
                }
            }
            const std::string table = slurp(file);
            std::string memo = std::filesystem::exists(work / "T.DBT") ? slurp(work / "T.DBT") : "";
            // Tables without a memo file carry a key expression instead, because dbf_fuzz parses
            // its expression from the first 24 bytes of the memo part.
            if (memo.empty()) memo = "DTOS(KDAT)+ARTNR";
            std::string input;
            // Two-byte length, low byte first, as dbf_fuzz reads it with data[0] | data[1] << 8.
            input += static_cast<char>(table.size() & 0xFF);
            input += static_cast<char>(table.size() >> 8);
            input += table + memo;
            std::ofstream(out / ("seed" + std::to_string(n++)), std::ios::binary) << input;
            // Removed after each input, so the next table without memos does not pick up this memo
            // file.
            std::filesystem::remove(work / "T.DBT");
        }
    }
    // Only the seed files remain in the corpus folder.
    std::filesystem::remove_all(work);
    return 0;
}
