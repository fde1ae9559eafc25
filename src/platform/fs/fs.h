// fs: DOS paths, drives and file attributes on a Linux host.
//
// The file functions the program calls (FILE, DIRECTORY, FERASE, CURDRIVE, CURDIR, SETFATTR,
// DISKREADYW) and its drive letters, over the host's folders.
// Contract:
//  - The program names files as DOS paths in the OEM code page: "C:\VOKDATEN\KJOURN.DBF",
//    "\X", "SUB\Y.DBF", "OLVAPRV.XPF". "\" and "/" both separate. A path that begins with "/"
//    is a host path ("/tmp/x"). Host names are UTF-8; names handed back (listings, the current
//    folder) are OEM, with "?" for a character that CP850 lacks.
//  - A drive letter maps to a host folder through the entries "dosdevices/<x>:" (symlinks, lower
//    or upper case letter) in the working folder. Without a "z:" entry (or without the folder) Z:
//    is the host root "/". The working folder is the process's current folder; the program never
//    changes it after start-up.
//  - Resolution is case-insensitive per component: the exact name when it exists, else the
//    case-insensitive match in the folder (ASCII and Latin-1 letters; when several differ only in
//    case, the first in byte order). A component that does not exist keeps the spelling given,
//    and so do all after it, so new files can be created under the name the program uses.
//  - ".." never climbs above the root of the drive; "." is skipped.
//  - The host has no hidden attribute: setting it is accepted and ignored; names beginning with
//    "." are listed as hidden. Read-only maps to the write permission bits.
//  - Every function reports failure through its result; none raises a runtime error. Callers that
//    must report one name the file themselves.
//  - Not thread-safe in the sense that the working folder is process-wide; the functions keep no
//    state of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file/file.h"
#include "platform/value/value.h"

namespace plat {

// The host path for a program path; nullopt when its drive is not mapped or its target is gone.
std::optional<std::string> resolvePath(std::string_view path);

// The current drive letter, upper case ('C'): the mapped drive whose folder holds the working
// folder (the deepest one when several do). Under no mapped drive: 'Z', with the host path as
// the folder (this only round-trips while Z: is the host root).
char currentDrive();

// The current folder of the current drive, without drive and leading "\": "PROG\EVAL", or ""
// at the drive's root. OEM text.
std::string currentFolder();

// Stands in for FILE(): true when the path names an existing file (not a folder). The last
// component may hold the wildcards "*" and "?": then true when any file matches.
bool fileExists(std::string_view path);

// True when the path names an existing folder. "C:" and "C:\" name the drive's root.
bool folderExists(std::string_view path);

// One entry of a directory listing.
struct DirEntry {
    std::string name;      // OEM text, as on disk ("?" for a character CP850 lacks)
    std::string hostName;  // the name on disk (UTF-8)
    std::uint64_t size = 0;
    Date date;         // last write, local time
    std::string time;  // "hh:mm:ss"
    bool directory = false;
    bool hidden = false;
    bool readOnly = false;
    // The runtime's attribute letters: "D" folder, "H" hidden, "R" read-only ("" for a plain file).
    std::string attributes() const;
    // False when the name on disk holds a character that CP850 lacks: `name` then names another
    // file, or none, and the entry cannot be named by a program path.
    bool oemName() const;
};

// Stands in for DIRECTORY(cSpec, cAttr). cSpec is a folder with a trailing "\" (every entry) or a
// path whose last component is a name or a mask ("*.DBF", "*.*"; matched without case, and a
// mask "X.*" matches "X" too). Folders are listed only when cAttr holds "D", hidden entries only
// when it holds "H". With "D", a listing of every entry of a folder below a drive's root starts
// with "." and ".." as the original system did. Sorted by name without case. A missing folder or
// an unmapped drive gives an empty list.
std::vector<DirEntry> DIRECTORY(std::string_view spec, std::string_view attributes = "");

// Stands in for FERASE(): erases one file. True on success.
bool eraseFile(std::string_view path);

// SETFATTR's attribute bits.
namespace fattr {
inline constexpr int kReadOnly = 1;
inline constexpr int kHidden = 2;
inline constexpr int kSystem = 4;
inline constexpr int kArchive = 32;
}  // namespace fattr

// Stands in for SETFATTR(cFile, nAttr): read-only clears (or, when absent, restores the owner's)
// write permission; hidden, system and archive are accepted and ignored. Returns 0 on success,
// -2 when the file does not exist, -3 when its folder or drive does not, -5 when access is denied.
int SETFATTR(std::string_view path, int attributes);

// The letters of the drives that the working folder maps, plus Z:, upper case and sorted ("CZ").
// A drive whose entry exists but whose target is gone is listed too (present but not ready).
std::string mappedDrives();

// What making a drive the current one would answer (the runtime's CURDRIVE(x) followed by
// CURDIR(x)), as the operating system's error code: 0 when its folder can be entered and listed,
// 21 (not ready) when its entry exists but points nowhere, 5 (access denied) when its folder
// cannot be entered or listed, 15 (no such drive) when the letter is not mapped.
int driveProbe(char letter);

// Stands in for DISKREADYW(cDrive): true when the drive (the first character of the argument) is
// mapped and its folder can be written to.
bool DISKREADYW(std::string_view drive);

// DOS wildcard match without case: "*" any run, "?" one character. A mask ending in ".*" also
// matches a name without extension.
bool wildcardMatch(std::string_view mask, std::string_view name);

// Writes a whole file so that readers see either the old or the new contents: a temporary file in
// the same folder, written, flushed to disk, renamed over the target, then the folder flushed.
// Takes a host path. Returns 0 or the errno of the step that failed (the temporary file is
// removed then; the target is untouched). The file module's helper (file.h), here for callers
// that work with DOS paths.
int writeFileAtomic(const std::string& hostPath, std::string_view data);

// The same, written piece by piece (file.h has its contract).
using AtomicFileWriter = file::AtomicWriter;

namespace testing {
// Makes every later writeFileAtomic (and AtomicFileWriter made from then on) stop after the given
// number of bytes, as a full disk or a crash would, and fail with ENOSPC; nullopt restores normal
// writing.
void failAtomicWritesAfter(std::optional<std::size_t> bytes);
}  // namespace testing

}  // namespace plat
