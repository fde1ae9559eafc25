/*
 * Maps each key to its catalog row and reads or writes the memory variable named there. Reads go
 * through fetch, which sends a missing variable or a wrong type down the runtime error path and
 * then returns the default. Writes pad texts to the row's width, and link wraps get and set into
 * one closure for a dialog field.
 */
#include "settings/settings.h"

#include "platform/error/error.h"
#include "platform/memvar/memvar.h"
#include "platform/value/runtime.h"
#include "settings/catalog.h"

namespace vok::settings {

namespace {

using catalog::Entry;
using catalog::entry;

void reportWrongType(const Entry& e, const plat::Value& v) {
    plat::ErrorInfo info;
    info.subsystem = "BASE";
    info.genCode = plat::gencode::kArgument;
    info.description = "Einstellung " + std::string(e.name) + " hat den falschen Typ (" +
                       v.typeLetter() + " statt " + (e.flag() ? "L" : "C") + ")";
    info.operation = std::string(e.name);
    // Ignore only: a wrong type offers no Retry.
    info.canIgnore = true;
    plat::raiseError(info);
}

// The stored value, or the default after the error path when it is missing or of another type.
plat::Value fetch(const Entry& e) {
    if (!plat::memvarExists(e.name)) {
        // Called only for the error report it raises; its result is discarded.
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
    // PADR also cuts: BranchNumber has width 6, so "12345678" is stored as "123456".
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
        // Read back after the write, so the field shows the padded value actually stored.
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
