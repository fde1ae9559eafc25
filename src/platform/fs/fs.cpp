/*
 * Maps the program's DOS paths onto host folders. resolvePath turns OEM text into UTF-8 and picks
 * a floor: the host root, a drive's canonical root found through the "dosdevices" links, or the
 * drive that holds the working folder. walk() then adds each component, taking the on-disk
 * spelling through lookupEntry while the components so far exist. current() works out the drive
 * and working folder again on every call from the process's current folder; nothing is cached.
 * DIRECTORY lists a resolved folder, filters it by attributes and by a case-folded mask, and sorts
 * it; the other functions resolve first and then make one host call.
 */
#include "platform/fs/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/codepage/codepage.h"
#include "platform/file/file.h"

namespace plat {
namespace {

// Program paths are OEM text, host names UTF-8.
std::string toHost(std::string_view oem) { return oemToUtf8(oem); }
std::string fromHost(std::string_view utf8) { return utf8ToOem(utf8); }

bool isSep(char c) { return c == '\\' || c == '/'; }
bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Lower-cases ASCII and the Latin-1 capitals U+00C0 to U+00DE by adding 32, skipping U+00D7; for
// example U+00C4 becomes U+00E4. It works on code points, so callers compare foldKey results, not
// bytes.
char32_t foldChar(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1 capitals
    return c;
}

// Code points folded for comparison without case; a byte that is no valid UTF-8 stands for
// itself (mapped into the low surrogates, where no real character lives).
std::u32string foldKey(std::string_view s) {
    // The lead byte gives the sequence length: "\xC3\x84" decodes to (0x03 << 6) | 0x04 = 0xC4,
    // which folds to 0xE4. A lead byte that fits no pattern leaves len 0 and counts as invalid.
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        }
        bool valid = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the offending byte is used up, so the bytes after it are decoded again as possible
        // lead bytes.
        if (!valid) {
            out.push_back(0xDC00 + c);
            ++i;
            continue;
        }
        out.push_back(foldChar(cp));
        i += len;
    }
    return out;
}

// Backtracking glob: starM and starN remember the last "*" and where it began in the name. On a
// mismatch the star takes one more character. Trace of "A*C" against "ABC": A matches, "*" records
// starN 1, C fails against B, retry at n 2, C matches, and the mask is used up, so the result is
// true.
bool globMatch(const std::u32string& mask, const std::u32string& name) {
    std::size_t m = 0, n = 0, starM = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == U'*') {
            starM = m++;
            starN = n;
        } else if (starM != std::u32string::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*') ++m;
    return m == mask.size();
}

bool isDirectory(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string hostCwd() {
    char buf[PATH_MAX];
    // If getcwd fails, the host root stands in for the working folder.
    if (::getcwd(buf, sizeof buf) == nullptr) return "/";
    return buf;
}

// The entry "dosdevices/<x>:" of a drive, if there is one (it may point nowhere).
std::optional<std::string> driveEntry(char letter) {
    // Tries the lower-case entry first, then the upper-case one. lstat counts a link that points
    // nowhere, which driveProbe relies on to tell 21 from 15.
    const char lower = static_cast<char>(upperAscii(letter) + 32);
    for (const char c : {lower, upperAscii(letter)}) {
        std::string entry = std::string("dosdevices/") + c + ":";
        struct stat st {};
        if (::lstat(entry.c_str(), &st) == 0) return entry;
    }
    return std::nullopt;
}

// The host folder of a drive, canonical; nullopt when it is not mapped or its target is gone.
std::optional<std::string> driveRoot(char letter) {
    letter = upperAscii(letter);
    const auto entry = driveEntry(letter);
    if (!entry) {
        // Only Z: has a fallback, and only when it has no entry; a Z: entry whose target is gone
        // gives nullopt like any other drive.
        if (letter == 'Z') return std::string("/");
        return std::nullopt;
    }
    char buf[PATH_MAX];
    if (::realpath(entry->c_str(), buf) == nullptr || !isDirectory(buf)) return std::nullopt;
    return std::string(buf);
}

bool underRoot(const std::string& root, const std::string& path) {
    // "/" holds every path. Any other root must match the path exactly or be followed by '/', so
    // "/srv/c" holds "/srv/c/x" but not "/srv/cx".
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

struct Current {
    char drive = 'Z';
    std::string root = "/";  // host folder of the drive
    std::string cwd;         // host working folder
};

// realpath of "." makes the working folder comparable with the canonical drive roots. The longest
// root that holds it wins: with C: at /srv and D: at /srv/d, a working folder /srv/d/x gives D.
Current current() {
    Current cur;
    char buf[PATH_MAX];
    cur.cwd = ::realpath(".", buf) ? std::string(buf) : hostCwd();
    bool found = false;
    std::size_t best = 0;
    for (const char letter : mappedDrives()) {
        const auto root = driveRoot(letter);
        if (!root || !underRoot(*root, cur.cwd)) continue;
        if (!found || root->size() > best) {
            found = true;
            best = root->size();
            cur.drive = letter;
            cur.root = *root;
        }
    }
    // Reached only when Z: has an entry whose folder does not hold the working folder (nor does
    // any other drive's).
    if (!found) {
        cur.drive = 'Z';
        cur.root = "/";
    }
    return cur;
}

// Empty pieces are dropped, so "\A\\B/" gives {"A","B"}, and leading or doubled separators have no
// effect.
std::vector<std::string> splitComponents(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSep(s[i])) ++i;
        std::size_t j = i;
        while (j < s.size() && !isSep(s[j])) ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string joinHost(const std::string& floor, const std::vector<std::string>& comps) {
    std::string out = floor;
    for (const auto& c : comps) {
        // A '/' is added only when missing, so "/" joined with {"x"} gives "/x", not "//x".
        if (out.empty() || out.back() != '/') out += '/';
        out += c;
    }
    return out;
}

// The name of the entry in a folder that matches without case: the exact one when it exists,
// else the first in byte order of those that differ only in case.
std::optional<std::string> lookupEntry(const std::string& dir, const std::string& name) {
    struct stat st {};
    // lstat finds the exact spelling without reading the folder, including a link that points
    // nowhere. Otherwise the whole folder is scanned. The result is nullopt when nothing matches
    // or the folder cannot be opened.
    if (::lstat(joinHost(dir, {name}).c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    const std::u32string key = foldKey(name);
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (foldKey(n) == key && (!best || n < *best)) best = n;
    }
    ::closedir(d);
    return best;
}

// Walks the components below a floor (a drive's root, or "/"), starting at the components of
// base that lie below it.
std::string walk(const std::string& floor, const std::string& base, std::string_view rest) {
    // comps holds only parts below the floor, so ".." can never climb above it. existing counts
    // the leading parts known to be on disk; base's parts are assumed to be. Example with floor
    // /srv/c, base /srv/c/prog and rest "..\DATA\new\X.DBF": the pop leaves {}, DATA is found as
    // "data", "new" is missing and kept as given, and X.DBF is then not looked up.
    std::vector<std::string> comps;
    if (base.size() > floor.size()) {
        comps = splitComponents(std::string_view(base).substr(floor.size()));
    }
    std::size_t existing = comps.size();
    for (auto& part : splitComponents(rest)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!comps.empty()) comps.pop_back();
            // After a pop, existing is capped at the new size. Popping an unknown part brings the
            // walk back to checked ground, and lookups start again.
            existing = std::min(existing, comps.size());
            continue;
        }
        if (existing == comps.size()) {
            if (const auto found = lookupEntry(joinHost(floor, comps), part)) {
                comps.push_back(*found);
                ++existing;
                continue;
            }
        }
        comps.push_back(std::move(part));
    }
    return joinHost(floor, comps);
}

struct SplitSpec {
    std::string folder;  // program path of the folder ("" for the working folder)
    std::string mask;
};

// Cuts after the last separator, else after a bare "X:" prefix: "C:X.DBF" gives folder "C:" and
// mask "X.DBF". An empty mask becomes "*", so "C:\DATA\" lists every entry.
SplitSpec splitSpec(std::string_view spec) {
    std::size_t cut = 0;
    for (std::size_t i = 0; i < spec.size(); ++i) {
        if (isSep(spec[i])) cut = i + 1;
    }
    if (cut == 0 && spec.size() >= 2 && isAsciiAlpha(spec[0]) && spec[1] == ':') cut = 2;
    SplitSpec s{std::string(spec.substr(0, cut)), std::string(spec.substr(cut))};
    if (s.mask.empty()) s.mask = "*";
    return s;
}

bool isRootFolder(const std::string& host) {
    if (host == "/") return true;
    for (const char letter : mappedDrives()) {
        const auto root = driveRoot(letter);
        if (root && *root == host) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> resolvePath(std::string_view path) {
    const std::string p = toHost(path);
    // Host paths are walked from "/" too, so their components are also matched without case.
    if (!p.empty() && p[0] == '/') return walk("/", "/", std::string_view(p).substr(1));
    if (p.size() >= 2 && isAsciiAlpha(p[0]) && p[1] == ':') {
        const char drive = upperAscii(p[0]);
        const auto root = driveRoot(drive);
        if (!root) return std::nullopt;
        const std::string_view rest = std::string_view(p).substr(2);
        // "C:\..." starts at the drive's root. "C:rel" is taken relative to the working folder
        // only when C is the current drive; otherwise it starts at C's root.
        if (!rest.empty() && isSep(rest[0])) return walk(*root, *root, rest);
        const Current cur = current();
        if (cur.drive == drive && underRoot(*root, cur.cwd)) return walk(*root, cur.cwd, rest);
        return walk(*root, *root, rest);
    }
    const Current cur = current();
    // The whole of p goes to walk; splitComponents skips the leading '\'.
    if (!p.empty() && p[0] == '\\') return walk(cur.root, cur.root, p);
    return walk(cur.root, cur.cwd, p);
}

char currentDrive() { return current().drive; }

std::string currentFolder() {
    const Current cur = current();
    // Example: root /srv/c and working folder /srv/c/prog/eval give "prog\eval". Under Z: at "/"
    // it is the full host path without its leading '/'.
    std::string rel = cur.cwd.size() > cur.root.size() ? cur.cwd.substr(cur.root.size()) : "";
    while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
    std::replace(rel.begin(), rel.end(), '/', '\\');
    return fromHost(rel);
}

bool fileExists(std::string_view path) {
    // A trailing separator names a folder, so the answer is false. With a mask, "H" lets hidden
    // files count, and without "D" folders never do.
    if (!path.empty() && isSep(path.back())) return false;
    if (hasWildcard(splitSpec(path).mask)) return !DIRECTORY(path, "H").empty();
    const auto host = resolvePath(path);
    struct stat st {};
    return host && ::stat(host->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(std::string_view path) {
    const auto host = resolvePath(path);
    return host && isDirectory(*host);
}

std::string DirEntry::attributes() const {
    std::string a;
    if (directory) a += 'D';
    if (hidden) a += 'H';
    if (readOnly) a += 'R';
    return a;
}

// A character that CP850 lacks becomes '?' in name, so converting name back differs from the name
// on disk.
bool DirEntry::oemName() const { return toHost(name) == hostName; }

std::vector<DirEntry> DIRECTORY(std::string_view spec, std::string_view attributes) {
    bool withFolders = false, withHidden = false;
    for (const char c : attributes) {
        withFolders |= upperAscii(c) == 'D';
        withHidden |= upperAscii(c) == 'H';
    }
    const SplitSpec split = splitSpec(spec);
    const auto folder = resolvePath(split.folder);
    std::vector<DirEntry> out;
    if (!folder) return out;
    char buf[PATH_MAX];
    // Canonical form so isRootFolder can compare it with the drive roots by string.
    if (::realpath(folder->c_str(), buf) == nullptr || !isDirectory(buf)) return out;
    const std::string host = buf;
    DIR* d = ::opendir(host.c_str());
    if (d == nullptr) return out;

    const std::u32string mask = foldKey(toHost(split.mask));
    // With "X.*", a name without a dot is also tried as name + ".", so "README" matches
    // "README.*".
    const bool maskTakesBareNames = split.mask.size() >= 2 && split.mask.ends_with(".*");
    auto matches = [&](const std::string& name) {
        if (globMatch(mask, foldKey(name))) return true;
        return maskTakesBareNames && name.find('.') == std::string::npos &&
               globMatch(mask, foldKey(name + "."));
    };
    auto entryFor = [](std::string name, const struct stat& st) {
        DirEntry e;
        e.directory = S_ISDIR(st.st_mode);
        e.size = e.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
        e.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        // "." is one character long and so is not hidden; ".." is excluded by name. A folder's
        // size is reported as 0.
        e.hidden = name.size() > 1 && name[0] == '.' && name != "..";
        std::tm tm{};
        const std::time_t t = st.st_mtime;
        localtime_r(&t, &tm);
        e.date = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        char hms[16];
        std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        e.time = hms;
        e.name = fromHost(name);
        e.hostName = std::move(name);
        return e;
    };

    std::vector<std::pair<std::u32string, DirEntry>> found;
    while (const dirent* ent = ::readdir(d)) {
        const std::string name = ent->d_name;
        if (name == "." || name == "..") continue;
        const std::string full = joinHost(host, {name});
        struct stat st {};
        // stat follows links. When that fails (a link that points nowhere), lstat describes the
        // link itself, so the entry is still listed.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
        DirEntry e = entryFor(name, st);
        if ((e.directory && !withFolders) || (e.hidden && !withHidden) || !matches(name)) continue;
        found.emplace_back(foldKey(name), std::move(e));
    }
    ::closedir(d);
    // Ordered by folded name, then by OEM name, so names that differ only in case keep a fixed
    // order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });

    // "." and ".." are added only with "D", below a drive's root, and when the mask matches "."
    // ("*" or "*.*" do, "*.DBF" does not). They skip the hidden filter and come before the sorted
    // entries.
    if (withFolders && !isRootFolder(host) && matches(".")) {
        for (const char* dot : {".", ".."}) {
            struct stat st {};
            if (::stat(joinHost(host, {dot}).c_str(), &st) == 0) out.push_back(entryFor(dot, st));
        }
    }
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

bool eraseFile(std::string_view path) {
    const auto host = resolvePath(path);
    struct stat st {};
    // lstat makes a link be removed itself, not its target; folders are refused.
    if (!host || ::lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(host->c_str()) == 0;
}

int SETFATTR(std::string_view path, int attributes) {
    const auto host = resolvePath(path);
    if (!host) return -3;
    struct stat st {};
    // A missing file gives -2 when its parent folder exists, else -3. The parent of "/x" is "/".
    if (::stat(host->c_str(), &st) != 0) {
        const std::size_t slash = host->find_last_of('/');
        const std::string parent = slash == 0 ? "/" : host->substr(0, slash);
        return isDirectory(parent) ? -2 : -3;
    }
    // Only the read-only bit is used. Clearing it restores just the owner's write bit, and chmod
    // is skipped when the mode would not change.
    mode_t mode = st.st_mode & 07777;
    if (attributes & fattr::kReadOnly) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        mode |= S_IWUSR;
    }
    if (mode != (st.st_mode & 07777) && ::chmod(host->c_str(), mode) != 0) return -5;
    return 0;
}

std::string mappedDrives() {
    std::string letters = "Z";
    if (DIR* d = ::opendir("dosdevices")) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view n = e->d_name;
            // Only names of exactly "<letter>:" count. Sorting and unique merge "c:" with "C:" and
            // an entry "z:" with the built-in Z.
            if (n.size() == 2 && isAsciiAlpha(n[0]) && n[1] == ':') letters += upperAscii(n[0]);
        }
        ::closedir(d);
    }
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    return letters;
}

int driveProbe(char letter) {
    if (!isAsciiAlpha(letter)) return 15;
    const auto root = driveRoot(letter);
    // A missing root with an existing entry means the link points nowhere (21). Z: without an
    // entry resolves to "/" and is probed like any other drive.
    if (!root) return driveEntry(letter) ? 21 : 15;
    return ::access(root->c_str(), R_OK | X_OK) == 0 ? 0 : 5;
}

bool DISKREADYW(std::string_view drive) {
    if (drive.empty() || !isAsciiAlpha(drive[0])) return false;
    const auto root = driveRoot(drive[0]);
    // Same lookup as driveProbe, but write permission is also needed.
    return root && ::access(root->c_str(), R_OK | W_OK | X_OK) == 0;
}

bool wildcardMatch(std::string_view mask, std::string_view name) {
    // Same rule as DIRECTORY's matcher, applied to the given text as it is, with no OEM-to-UTF-8
    // conversion.
    const std::u32string m = foldKey(mask);
    if (globMatch(m, foldKey(name))) return true;
    return mask.ends_with(".*") && name.find('.') == std::string_view::npos &&
           globMatch(m, foldKey(std::string(name) + "."));
}

int writeFileAtomic(const std::string& hostPath, std::string_view data) {
    return file::writeFileAtomic(hostPath, data);
}

namespace testing {
void failAtomicWritesAfter(std::optional<std::size_t> bytes) {
    file::testing::failAtomicWritesAfter(bytes);
}
}  // namespace testing

}  // namespace plat
