// vok2zem-demo: writes the demo back office and working folder, or only a back office's tables.
//
//   vok2zem-demo [options] DEMO_DIR          DEMO_DIR/drive_c (the demo drive C:) and DEMO_DIR/work
//   vok2zem-demo [options] --tables FOLDER   only the back-office tables with their indexes
// Options: --lines N (journal lines, default 20000), --seed S (default 1), --until YYYY-MM (last
// month of the period, default the current one), --months M (default 4), --force.
// A demo folder is written again only when its stamp shows other options, a file of it is missing,
// or with --force; the settings and the evaluation tables of earlier runs stay either way.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "demo/backoffice.h"
#include "platform/error/error.h"
#include "platform/value/value.h"

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: vok2zem-demo [options] DEMO_DIR\n"
        "         writes the demo back office into DEMO_DIR/drive_c and its working\n"
        "         folder DEMO_DIR/work (./run.sh: vok2zem-demo demo)\n"
        "       vok2zem-demo [options] --tables FOLDER\n"
        "         writes only the back office's tables and indexes into FOLDER\n"
        "options: --lines N (journal lines, default 20000), --seed S (default 1),\n"
        "         --until YYYY-MM (last month, default this one), --months M (default 4),\n"
        "         --force (write a demo folder again even when it is up to date)\n");
    return 2;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when every file of a demo written earlier is still there.
bool complete(const std::filesystem::path& root) {
    if (!std::filesystem::exists(root / "work" / "FILPFAD.DBF") ||
        !std::filesystem::is_symlink(root / "work" / "dosdevices" / "c:")) {
        return false;
    }
    for (const char* folder : {"VOKDATEN", "FILIALE2"}) {
        for (const auto& ix : demo::backOfficeIndexes()) {
            const std::filesystem::path dir = root / "drive_c" / folder;
            if (!std::filesystem::exists(dir / (ix.table + ".DBF")) ||
                !std::filesystem::exists(dir / (ix.name + ".NTX"))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    demo::Options o;
    std::string target;
    bool tablesOnly = false, force = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::exit(usage());
            }
            return argv[++i];
        };
        if (a == "--lines") {
            o.lines = std::atoll(value().c_str());
        } else if (a == "--seed") {
            o.seed = std::strtoull(value().c_str(), nullptr, 10);
        } else if (a == "--months") {
            o.months = std::atoi(value().c_str());
        } else if (a == "--until") {
            const std::string v = value();
            if (std::sscanf(v.c_str(), "%d-%d", &o.untilYear, &o.untilMonth) != 2 ||
                o.untilMonth < 1 || o.untilMonth > 12 || o.untilYear < 1901) {
                return usage();
            }
        } else if (a == "--force") {
            force = true;
        } else if (a == "--tables") {
            tablesOnly = true;
            target = value();
        } else if (!a.empty() && a[0] != '-' && target.empty()) {
            target = a;
        } else {
            return usage();
        }
    }
    if (target.empty() || o.months < 1 || o.lines < 0) return usage();
    if (o.untilYear == 0) {
        const plat::Date t = plat::today();
        o.untilYear = t.year();
        o.untilMonth = t.month();
    }

    try {
        if (tablesOnly) {
            demo::writeBackOffice(target, o);
            return 0;
        }
        const std::filesystem::path root = target;
        const std::string stamp =
            "seed=" + std::to_string(o.seed) + " lines=" + std::to_string(o.lines) +
            " until=" + std::to_string(o.untilYear) + "-" + std::to_string(o.untilMonth) +
            " months=" + std::to_string(o.months) + "\n";
        const std::filesystem::path stampFile = root / "demo.stamp";
        if (!force && readFile(stampFile) == stamp && complete(root)) {
            std::printf("demo data in %s is up to date\n", target.c_str());
            return 0;
        }
        std::filesystem::remove(stampFile);
        demo::writeDemo(root, o);
        std::ofstream(stampFile, std::ios::binary) << stamp;
        std::printf("demo data written to %s\n", target.c_str());
    } catch (const plat::RuntimeError& e) {
        std::fprintf(stderr, "vok2zem-demo: %s\n", plat::describe(e.info()).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vok2zem-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
