// Feeds arbitrary bytes to the NTX reader: open, walk both ways, seek, count, then change the
// index and read it again. Damage must come back as plat::RuntimeError, never as a crash or hang.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "platform/table/ntx.h"

namespace {

using plat::table::NtxFile;

const std::string& scratchPath() {
    static const std::string path = [] {
        const int fd = ::memfd_create("ntx_fuzz", 0);
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void exercise(NtxFile& f, std::vector<std::string>& keys) {
    int n = 0;
    for (f.goTop(); !f.eof() && n < 3000; f.skip(1), ++n)
        if (n % 7 == 0 && keys.size() < 40) keys.emplace_back(f.key());
    f.goBottom();
    for (n = 0; !f.eof() && n < 3000 && f.skip(-1) == -1; ++n) {
    }
    f.keyCount();
    for (const std::string& k : keys) {
        f.seek(k, false);
        f.keyNo();
        f.seek(k.substr(0, k.size() / 2), true);
        f.skip(3);
        f.skip(-5);
    }
}

// The file as a damaged index found on disk: written long ago, so no writer can be half-way
// through it and the reader need not look at its damage again.
void atRest(int fd) {
    const timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    ::futimens(fd, times);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratchPath();
    const int fd = std::stoi(path.substr(path.rfind('/') + 1));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    atRest(fd);
    std::vector<std::string> keys;
    try {
        auto f = NtxFile::open(path, NtxFile::Mode::ReadOnly);
        if (f) exercise(*f, keys);
    } catch (const plat::RuntimeError&) {
        return 0;
    }
    try {
        auto f = NtxFile::open(path, NtxFile::Mode::Exclusive);
        if (!f) return 0;
        std::uint32_t rec = 1;
        for (const std::string& k : keys) {
            f->insert(k, rec++);
            f->remove(k, 1);
        }
        f->insert(std::string(static_cast<std::size_t>(f->spec().keySize), 'M'), 7);
        f->flush();
        f.reset();
        atRest(fd);
        auto g = NtxFile::open(path, NtxFile::Mode::ReadOnly);
        std::vector<std::string> again;
        if (g) exercise(*g, again);
    } catch (const plat::RuntimeError&) {
    }
    return 0;
}
