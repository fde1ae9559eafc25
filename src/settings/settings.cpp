#include "settings/settings.h"

#include <array>

#include "platform/error/error.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/catalog.h"
#include "settings/intake.h"
#include "settings/memvars.h"

namespace vok::settings {

namespace catalog {
namespace {

constexpr std::array<Entry, 17> kEntries{{
    {"_PR_NPFAD", false, 80, "C:\\VOKDATEN"},
    {"_PR_DFUPFAD", false, 80, "A:"},
    {"_PR_DFUOUT", false, 40, "VOK2ZEM.TXT"},
    {"_PR_INTADR", false, 80, kIntakeAddress},
    {"_PR_LPFAD", false, 80, ""},
    {"_PR_VERSION", false, 4, "2.01"},
    {"_PR_KUNDNAM", false, 80, ""},
    {"_PR_FINAME", false, 20, ""},
    {"_PR_FINUM", false, 6, ""},
    {"_PR_GESNR", false, 6, ""},
    {"_PR_SAVEPFAD", false, 80, "C:\\OLVASAVE"},
    {"_PR_WSYSMB", false, 4, ""},
    {"_PR_LZENTR", true, 0, ""},
    {"_PR_LHJOUR", true, 0, ""},
    {"_PR_LINDX", true, 0, ""},
    {"_PR_ASPREIS", true, 0, ""},
    {"_PR_PRFONT", false, 30, "8.Arial"},
}};

// Rows of kEntries by key.
constexpr std::array<std::size_t, 13> kTextRow{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16};
constexpr std::array<std::size_t, 4> kFlagRow{12, 13, 14, 15};
constexpr std::size_t kProgramFolderRow = 4;

}  // namespace

std::span<const Entry> entries() { return kEntries; }

plat::Value defaultValue(const Entry& e) {
    if (e.flag) return plat::Value(false);
    if (&e == &kEntries[kProgramFolderRow]) return plat::Value(programFolder());
    return plat::Value(plat::PADR(e.text, e.width));
}

bool fits(const Entry& e, const plat::Value& v) { return e.flag ? v.isLogical() : v.isText(); }

}  // namespace catalog

namespace {

using catalog::Entry;

const Entry& entry(Text key) {
    return catalog::kEntries[catalog::kTextRow[static_cast<std::size_t>(key)]];
}
const Entry& entry(Flag key) {
    return catalog::kEntries[catalog::kFlagRow[static_cast<std::size_t>(key)]];
}

void reportWrongType(const Entry& e, const plat::Value& v) {
    plat::ErrorInfo info;
    info.subsystem = "BASE";
    info.genCode = plat::gencode::kArgument;
    info.description = "Einstellung " + std::string(e.name) + " hat den falschen Typ (" +
                       v.typeLetter() + " statt " + (e.flag ? "L" : "C") + ")";
    info.operation = std::string(e.name);
    info.canIgnore = true;
    plat::raiseError(info);
}

// The stored value, or the default after the error path when it is missing or of another type.
plat::Value fetch(const Entry& e) {
    if (!plat::memvarExists(e.name)) {
        plat::memvarGet(e.name);  // reports the missing variable
        return catalog::defaultValue(e);
    }
    plat::Value v = plat::memvarGet(e.name);
    if (catalog::fits(e, v)) return v;
    reportWrongType(e, v);
    return catalog::defaultValue(e);
}

}  // namespace

std::string get(Text key) { return fetch(entry(key)).text(); }

std::string trimmed(Text key) { return plat::TRIM(get(key)); }

bool get(Flag key) { return fetch(entry(key)).logical(); }

void set(Text key, std::string_view oemText) {
    const Entry& e = entry(key);
    plat::memvarAssign(e.name, plat::PADR(oemText, e.width));
}

void set(Flag key, bool on) { plat::memvarAssign(entry(key).name, on); }

int width(Text key) { return entry(key).width; }

Link link(Text key) {
    return [key](const plat::Value& x) {
        if (x.isText()) {
            set(key, x.text());
        } else if (!x.isNil()) {
            reportWrongType(entry(key), x);
        }
        return plat::Value(get(key));
    };
}

Link link(Flag key) {
    return [key](const plat::Value& x) {
        if (x.isLogical()) {
            set(key, x.logical());
        } else if (!x.isNil()) {
            reportWrongType(entry(key), x);
        }
        return plat::Value(get(key));
    };
}

}  // namespace vok::settings
