// Writes a starting corpus for memvar_fuzz: settings files with every kind of value.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/memvar/memvar.h"

using namespace plat;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    // Together, the publics in ALL.XPF cover text, logical, number, date, empty date, NIL and
    // infinity.
    declarePublic("_PR_NPFAD", "C:\\VOKDATEN\\");
    declarePublic("_PR_LHJOUR", true);
    declarePublic("_PR_ZAHL", 12.5);
    declarePublic("_PR_DATUM", Date::fromYmd(2024, 2, 29));
    declarePublic("_PR_LEER", Date());
    declarePublic("_PR_NIL", Value());
    // The literal is split because a hex escape would otherwise swallow the following "e" as
    // another hex digit.
    declarePublic("_PR_TEXT", std::string("Gr\x94\xe1"
                                          "e \"%\" \x01",
                                          10));
    declarePublic("_PR_INF", std::numeric_limits<double>::infinity());
    SYMSAVE((out / "ALL.XPF").string(), true, "*");
    // Cleared first, so ONE.XPF holds the single public _PR_A.
    releaseAllMemvars();
    declarePublic("_PR_A", 1);
    SYMSAVE((out / "ONE.XPF").string(), true, "*");
    return 0;
}
