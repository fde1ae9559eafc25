// A second program that keeps a table open exclusively, as the back office's reorganisation does:
// opens the file, prints "ready" and holds it until its standard input closes.
#include <cstdio>
#include <exception>

#include "platform/table/dbf.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    try {
        auto table = plat::table::DbfFile::open(argv[1], plat::table::OpenMode::Exclusive);
        if (!table) return 1;
        std::puts("ready");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
