// The table behind settings.h: each setting's variable name, type, width and default, in the
// order MEMVARS declares them (which is also their order in the settings file). For this folder
// only; everyone else uses settings.h.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vok::settings::catalog {

struct Entry {
    std::string_view name;  // the memory variable
    bool flag;              // a logical; else a text of `width`
    int width;
    std::string_view text;  // a text's default before padding (ProgramFolder: computed)
};

// All 17, in declaration order.
std::span<const Entry> entries();

// The value a setting starts with: a text padded to its width, false for a logical.
plat::Value defaultValue(const Entry& e);

// True when v has the setting's type.
bool fits(const Entry& e, const plat::Value& v);

}  // namespace vok::settings::catalog
