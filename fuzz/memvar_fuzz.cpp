// Feeds arbitrary bytes to the settings-file reader: loads them as a memory-variable file; what
// loads is saved, loaded again into empty publics and saved again, and the two saves must be
// byte for byte the same (nothing read is lost or changed on the way). A damaged file must come
// back as plat::RuntimeError, never as a crash, a hang or a partial restore.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/error/error.h"
#include "platform/memvar/memvar.h"

namespace {

using namespace plat;

const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::path("/dev/shm") / ("memvar_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path in = scratch() / "IN.XPF";
    const std::filesystem::path first = scratch() / "FIRST.XPF";
    const std::filesystem::path second = scratch() / "SECOND.XPF";
    {
        std::ofstream out(in, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    releaseAllMemvars();
    try {
        SYMLOAD(in.string(), false);
    } catch (const RuntimeError&) {
        return 0;  // rejected as a whole
    }
    if (!SYMSAVE(first.string(), true, "*")) std::abort();
    releaseAllMemvars();
    if (!SYMLOAD(first.string(), false)) std::abort();
    if (!SYMSAVE(second.string(), true, "*")) std::abort();
    if (slurp(first) != slurp(second)) std::abort();
    return 0;
}
