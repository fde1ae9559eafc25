// The host file behind a program path ("C:\VOKDATEN\ZEMART.DBF") for the table engine, which takes
// host paths, and the way back for messages.
#pragma once

#include <filesystem>
#include <string_view>

namespace vok {

// The host path of a DOS path. A drive that the working folder does not map goes through
// raiseError (subsystem "DBFNTX", the path named, Retry allowed); Ignore gives an empty path,
// which every table operation then refuses.
std::filesystem::path hostFile(std::string_view dosPath, std::string_view operation);

// A host file as the user knows it, for messages (UTF-8): under the deepest mapped drive that
// holds it ("C:\VOKDATEN\RDDAT.NTX"), else the host path itself.
std::string dosFile(const std::filesystem::path& host);

}  // namespace vok
