// The table of the settings: one row per setting, keyed by its Text or Flag key, with its memory
// variable, type, width and default and where the settings dialog shows it. The rows stand in the
// order MEMVARS declares the settings, which is also their order in the settings file. Adding a
// setting is one key in settings.h and one row in catalog.cpp. For the settings and their dialog
// only; everyone else uses settings.h.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/value/value.h"
#include "settings/settings.h"

namespace vok::settings::catalog {

// A setting's key, whichever of the two kinds it is.
struct Key {
    constexpr Key(Text t) : flag(false), index(static_cast<std::size_t>(t)) {}
    constexpr Key(Flag f) : flag(true), index(static_cast<std::size_t>(f)) {}
    bool flag;          // a logical (Flag); else a text (Text)
    std::size_t index;  // the key's number within its kind
    constexpr bool operator==(const Key&) const = default;
};

// A rectangle of the settings dialog: position from the bottom left of its group box, and size.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the settings dialog shows a setting. A text is an entry field after its caption, a
// logical a check box that carries the caption itself. The numbered fields (group not 0) are
// numbered in reading order, top to bottom, then left to right; the keys move among them in that
// order. A field without a group is shown but not numbered: no tab stop, no key or click actions.
struct Field {
    std::string_view caption;  // "": the dialog does not show the setting
    Box label;                 // the caption of an entry field
    Box at;                    // the entry field or the check box
    bool upper = false;        // picture "@!": letters shown and stored in upper case
    int group = 0;
    int bufferLength = 0;  // an entry field's buffer length, set before it is created
};

struct Entry {
    Key key;
    std::string_view name;  // the memory variable
    int width;              // a text's width; 0 for a logical
    std::string_view text;  // a text's default before padding (ProgramFolder: computed)
    Field field;
    bool flag() const { return key.flag; }
};

// All settings, in declaration order.
std::span<const Entry> entries();

// The row of a setting.
const Entry& entry(Key key);

// The value a setting starts with: a text padded to its width, false for a logical.
plat::Value defaultValue(const Entry& e);

// True when v has the setting's type.
bool fits(const Entry& e, const plat::Value& v);

}  // namespace vok::settings::catalog
