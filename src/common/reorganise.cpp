/*
 * Joins a file name and its trouble into the reorganisation message, with the advice after two
 * carriage returns.
 */
#include "common/reorganise.h"

namespace vok {

std::string reorganiseText(std::string_view file, std::string_view trouble) {
    std::string text = "Datei  [ ";
    text += file;
    text += " ]  ";
    text += trouble;
    text += "\r\r       starten Sie zuerst  [VOK]  zur Reorganisation";
    return text;
}

}  // namespace vok
