// A second program that moves the branch registry's records for ever, as a user pressing F7 and
// F8 would: opens FILPFAD.DBF like the registry does, prints "ready", then inserts a blank record
// after a varying record and deletes it again, until it is killed.
#include <cstdio>
#include <exception>

#include "branches/filrules.h"
#include "platform/table/table.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    namespace tbl = plat::table;
    using namespace vok::branches;
    try {
        tbl::DBSELECTAREA(kRegistryArea);
        if (!tbl::DBUSEAREA(argv[1], kRegistryAlias, tbl::OpenMode::Exclusive)) return 1;
        std::puts("ready");
        std::fflush(stdout);
        for (std::uint32_t n = 0;; ++n) {
            tbl::DBGOTO(n % (tbl::LASTREC() + 1));
            insertBlankAfter();
            deleteCurrent();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
