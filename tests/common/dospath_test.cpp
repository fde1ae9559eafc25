// Host paths named back as the user knows them, for messages.
#include "common/dospath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_cwd.h"

namespace {

// C: is the folder "olva", D: a folder inside it; the deepest drive that holds a file names it.
TEST(DosFile, NamesAFileUnderTheDeepestMappedDrive) {
    testsupport::TempCwd cwd;
    cwd.mkdirs("olva/VOKDATEN/ARCHIV");
    cwd.mkdirs("elsewhere");
    cwd.mapDrive('c', "olva");
    cwd.mapDrive('d', "olva/VOKDATEN/ARCHIV");
    struct Case {
        std::string host;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {cwd.path("olva/VOKDATEN/RDDAT.NTX"), "C:\\VOKDATEN\\RDDAT.NTX"},
        {cwd.path("olva/VOKDATEN/./KJOURN.DBF"), "C:\\VOKDATEN\\KJOURN.DBF"},
        {cwd.path("olva"), "C:\\"},
        {cwd.path("olva/VOKDATEN/ARCHIV/KDAT.NTX"), "D:\\KDAT.NTX"},
        {cwd.path("olvax/KDAT.NTX"), cwd.path("olvax/KDAT.NTX")},  // a name that only begins alike
        {cwd.path("elsewhere/KDAT.NTX"), cwd.path("elsewhere/KDAT.NTX")},
    };
    for (const Case& c : cases) EXPECT_EQ(vok::dosFile(c.host), c.shown) << c.host;
}

}  // namespace
