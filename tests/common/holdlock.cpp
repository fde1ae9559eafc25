// A second program that holds a lock on a table, as a back-office program does for a moment:
//   holdlock FILE r<recno>|f MS
// opens FILE shared, locks record <recno> (r) or the whole file (f), prints "ready", releases the
// lock after MS milliseconds (never when MS is negative) and ends when its standard input closes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "platform/table/dbf.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    try {
        auto table = plat::table::DbfFile::open(argv[1], plat::table::OpenMode::Shared);
        const std::string what = argv[2];
        const bool locked = what == "f" ? table->lockFile()
                                        : table->lockRecord(static_cast<std::uint32_t>(
                                              std::strtoul(what.c_str() + 1, nullptr, 10)));
        if (!locked) return 1;
        std::puts("ready");
        std::fflush(stdout);
        const long ms = std::strtol(argv[3], nullptr, 10);
        if (ms >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            table->unlockAll();
        }
        while (std::getchar() != EOF) {
        }
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
