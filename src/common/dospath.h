// The host file behind a program path ("C:\VOKDATEN\ZEMART.DBF") for the table engine, which takes
// host paths.
#pragma once

#include <filesystem>
#include <string_view>

namespace vok {

// The host path of a DOS path. A drive that the working folder does not map goes through
// raiseError (subsystem "DBFNTX", the path named, Retry allowed); Ignore gives an empty path,
// which every table operation then refuses.
std::filesystem::path hostFile(std::string_view dosPath, std::string_view operation);

}  // namespace vok
