// clipboard: the system clipboard as plain text (format 1).
// Texts are OEM bytes on the program's side, converted at this edge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The clipboard's text; nullopt when it holds none.
std::optional<std::string> clipboardGetText();
void clipboardSetText(std::string_view oemText);

}  // namespace plat
