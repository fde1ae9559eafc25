/*
 * Finds free scratch file names by trying numbered names in turn and reserving each one with an
 * exclusive create, and also creates the journal-line table. reserve reports whether a name was
 * created, already exists or could not be tried. TEMPFILE walks the names through reserve, and
 * ScratchFile keeps the name it returns and erases that file when the object goes.
 */
#include "common/scratch.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/dospath.h"
#include "platform/file/file.h"
#include "platform/fs/fs.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok {
namespace {

enum class Reserve { Done, Taken, Unwritable };

// The program path is first turned into a host path; one that cannot be resolved counts as
// unwritable.
Reserve reserve(const std::string& dosPath) {
    const auto host = plat::resolvePath(dosPath);
    if (!host) return Reserve::Unwritable;
    const int fd = plat::file::createFile(*host, true);
    // Only the name is wanted, so the descriptor is closed at once, leaving an empty file behind.
    if (fd >= 0) {
        ::close(fd);
        return Reserve::Done;
    }
    // errno is read right after the failing create; EEXIST means the name already exists.
    return errno == EEXIST ? Reserve::Taken : Reserve::Unwritable;
}

}  // namespace

void TEMCREATE(std::string_view cFile) {
    static const std::vector<plat::table::FieldSpec> fields = {
        {"BELNUM", 'N', 8, 0},   {"ARTNR", 'C', 13, 0},  {"ARTIKEL", 'C', 50, 0},
        {"SET", 'C', 1, 0},      {"KDAT", 'D', 8, 0},    {"PREIS", 'N', 12, 2},
        {"Einheit", 'C', 10, 0}, {"KART", 'C', 1, 0},    {"ZART", 'C', 1, 0},
        {"ZSUMM", 'N', 10, 2},   {"GPREIS", 'N', 10, 2}, {"KSUMM", 'N', 10, 2},
        {"ANZAL", 'N', 10, 2},   {"RABATT", 'N', 5, 2},  {"STSATZ", 'N', 1, 0},
        {"Steuer", 'N', 5, 2},   {"STINK", 'L', 1, 0},   {"GRUPP", 'C', 13, 0},
        {"EKPR", 'N', 10, 2},    {"KNUMM", 'N', 8, 0},   {"DEAL", 'C', 3, 0},
        {"BONUS", 'N', 12, 0},   {"ZEIT", 'C', 5, 0},    {"INDX", 'C', 5, 0},
        {"KURS", 'N', 9, 5},     {"SORTE", 'C', 3, 0},   {"FILNR", 'N', 2, 0},
    };
    const std::filesystem::path host = hostFile(cFile, "DBCREATE");
    // An empty path from hostFile ends the call without creating a table.
    if (host.empty()) return;
    plat::table::DBCREATE(host, fields);
}

std::string TEMPFILE(std::string_view cDir, std::string_view cPrefix, std::string_view cExt,
                     int nDigits) {
    for (int i = 0; i < 10 * nDigits; ++i) {
        // Example: prefix "T", nDigits 3, i = 7 gives "T  7.DBF", turned into "T007.DBF".
        const std::string name = plat::STRTRAN(
            std::string(cPrefix) + plat::STR(i, nDigits) + "." + std::string(cExt), " ", "0");
        const std::string path = std::string(cDir) + "\\" + name;
        switch (reserve(path)) {
            case Reserve::Done:
                return name;
            case Reserve::Taken:
                break;
            case Reserve::Unwritable:
                // The name could not be created, so the first name not yet on disk is handed back
                // unreserved.
                if (!plat::fileExists(path)) return name;
                break;
        }
    }
    return "";
}

ScratchFile::ScratchFile(std::string_view cDir, std::string_view cPrefix, std::string_view cExt,
                         int nDigits)
    : dir_(cDir), name_(TEMPFILE(cDir, cPrefix, cExt, nDigits)) {}

ScratchFile::~ScratchFile() {
    // An empty name means nothing was reserved, so nothing is erased.
    if (!name_.empty()) plat::eraseFile(path());
}

std::string ScratchFile::path() const { return dir_ + "\\" + name_; }

}  // namespace vok
