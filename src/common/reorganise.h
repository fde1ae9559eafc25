// The back office's files that only the back office can mend: the words the program tells the
// user with, wherever it finds one missing or damaged.
#pragma once

#include <string>
#include <string_view>

namespace vok {

inline constexpr std::string_view kFileFaulty = "fehlt oder fehlerhaft!";
inline constexpr std::string_view kFileNotOpened = "konnte nicht göffnet werden!";

// "Datei  [ FILE ]  TROUBLE", CR, CR, "       starten Sie zuerst  [VOK]  zur Reorganisation".
// file and trouble UTF-8.
std::string reorganiseText(std::string_view file, std::string_view trouble);

}  // namespace vok
