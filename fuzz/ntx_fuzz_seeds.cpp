// Writes a starting corpus for ntx_fuzz: small indexes from the fixture writer and from the engine.
#include <filesystem>
#include <string>

#include "platform/table/fixtures/ntx_fixture.h"
#include "platform/table/ntx.h"

int main(int argc, char** argv) {
    // A wrong call gets no usage message, only exit status 2.
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    int n = 0;
    // 3 key sizes × 2 node sizes × 4 counts give 24 fixture files, fix0 to fix23.
    for (int keySize : {1, 8, 10}) {
        for (int maxItem : {2, 4}) {
            for (int count : {0, 3, 12, 40}) {
                std::vector<ntxfix::Entry> e;
                for (int i = 0; i < count; ++i) {
                    // The keys cycle 0, 7, 14, 21, 5, …, so 40 entries repeat keys with different
                    // record numbers. resize pads with blanks or cuts: with key size 1, "14"
                    // becomes "1".
                    std::string k = std::to_string((i * 7) % 23);
                    k.resize(static_cast<std::size_t>(keySize), ' ');
                    e.push_back({k, static_cast<std::uint32_t>(i + 1)});
                }
                ntxfix::Options o;
                o.keySize = keySize;
                o.maxItem = maxItem;
                // Only the counts 0, 12 and 40 are even, so only those files use scattered slots.
                o.scatterSlots = (count % 2) == 0;
                ntxfix::writeNtx((dir / ("fix" + std::to_string(n++) + ".ntx")).string(), o, e);
            }
        }
    }
    for (int count : {0, 1, 200}) {
        int i = 0;
        plat::table::NtxFile::create(dir / ("own" + std::to_string(count) + ".ntx"),
                                     {"DTOS(DATUM)", 'C', 8, 0, false},
                                     [&](std::string& key, std::uint32_t& recno) {
                                         if (i == count) return false;
                                         // Eight-character keys to fit the width of 8, e.g. i = 5
                                         // gives "20241005". With at most 200 entries, i % 300
                                         // equals i, so the keys rise and are unique. Record
                                         // numbers run from 1 to count.
                                         key = "2024" + std::to_string(1000 + i % 300);
                                         recno = static_cast<std::uint32_t>(++i);
                                         return true;
                                     });
    }
    return 0;
}
