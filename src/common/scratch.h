// Scratch tables and free file names.
#pragma once

#include <string>
#include <string_view>

namespace vok {

// Creates the empty table of journal lines (27 fields, 227-byte records, no index, no memo)
// under cFile, a program path; without extension the engine's own is added. An existing file of
// that name is replaced. A failing create goes through the runtime's error handling.
void TEMCREATE(std::string_view cFile);

// The first free name cPrefix + a running number of nDigits places + "." + cExt in the folder
// cDir (no trailing "\"), every blank of the name turned into "0": T000.DBF, T001.DBF, ... Ten
// names are tried per digit (0..9 for one, 0..19 for two, 0..29 for three); "" when all are taken.
// The name is reserved at once by creating an empty file there that no one else can have made
// (create-exclusive), so two callers never get the same name: the caller writes over it (a table
// create replaces it) and erases it when done (ScratchFile does that). In a folder that cannot be
// written the first name that no file has is returned unreserved, and the caller's own create
// reports the folder.
std::string TEMPFILE(std::string_view cDir, std::string_view cPrefix, std::string_view cExt,
                     int nDigits);

// A name reserved by TEMPFILE, erased with whatever the caller wrote under it when the object
// goes.
class ScratchFile {
  public:
    ScratchFile(std::string_view cDir, std::string_view cPrefix, std::string_view cExt,
                int nDigits);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The name without folder; "" when every name was taken.
    const std::string& name() const { return name_; }
    // The program path cDir + "\" + name.
    std::string path() const;

  private:
    std::string dir_;
    std::string name_;
};

}  // namespace vok
