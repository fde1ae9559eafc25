// ntx: one NTX index file, the B-tree of (key, record number) entries.
//
// Stands in for the NTX index half of the table engine. The files are the published NTX layout,
// byte for byte, because the back office reads and writes the same files at the same time:
// 1024-byte pages, a header page with the key expression, pages of items {left child, record
// number, key bytes}, all numbers little-endian. Inside the module: ntxformat.h the layout and
// its checks, ntxcache.h the page cache, ntxbuild.h the bulk build, ntximpl.h the state of an
// open file with its reader, writer and guard.
//
// Contract:
//  - Keys are byte strings already encoded by the caller (character keys as stored, dates as
//    DTOS text, numbers through ntxNumericKey()); this module knows nothing of records or fields.
//    Index order is memcmp of the key bytes; equal keys are kept in record-number order by
//    create() and insert().
//  - A key handed in longer than keySize is cut, a shorter one is padded with blanks, except for
//    seek(), where a shorter key is a prefix.
//  - A damaged file (bad header, page out of range, keys out of order, a cycle in the tree, a
//    truncated file) is reported through plat::raiseError naming the file (subsystem "DBFNTX",
//    gencode::kCorrupt). If the handler answers Ignore, open() returns nullptr and a cursor call
//    ends at eof.
//  - Memory stays flat whatever the index size: pages go through a cache of at most 1,536 pages
//    (at most 1,024 leaves once it is full, so the inner levels stay cached), read with pread;
//    walking the entries of a cached page makes no system call, and a walk in page order reads
//    64 pages at once.
//  - Shared and ReadOnly: another process may change the file at any time. Every seek/goTop/
//    goBottom/gotoEntry/keyCount, and every page read from disk (a walk too), re-reads the
//    header (one pread); when it changed, the cached pages are dropped and the cursor goes on
//    from its entry (or the one now after it): a walk never loses an entry that was there when
//    it began and still is. Our writers turn the version odd before their first page reaches
//    the file and even after the header, and hold a lock on one byte far past the file in
//    between; readers wait while the version is odd and that byte is locked, until it is even
//    (at most about 10 s), however long the writer is kept from running. An odd version without
//    that lock (another program's count) costs a reader no wait. Damage met in a shared file is
//    looked at again with a fresh header when the header moved since our pages were read, and
//    for about 0.1 s when the file was written since we read its header or in the last 2 s
//    (another program may be half-way through a change); damage in a file at rest is reported
//    at once.
//    REQUIRES: the caller holds the file lock (the table's lock) around insert/remove/flush on a
//    shared index; the only lock this module takes is that byte.
//  - flush() leaves a valid NTX on disk: pages first, header last. The destructor flushes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat::table {

// What an index is built on. The file stores the expression, sizes and the unique flag, not the
// type: an opened file reports keyType 'N' when it has key decimals, else 'C'; the caller, who
// parses the expression, knows better.
struct NtxSpec {
    std::string keyExpr;  // e.g. "DTOS(DATUM)", at most 255 bytes
    char keyType = 'C';   // 'C', 'N', 'D'
    int keySize = 0;      // 1..256 bytes
    int keyDec = 0;
    bool unique = false;
};

class NtxFile {
  public:
    enum class Mode { ReadOnly, Shared, Exclusive };

    NtxFile(const NtxFile&) = delete;
    NtxFile& operator=(const NtxFile&) = delete;
    ~NtxFile();

    // Opens and validates an index file. A file that cannot be opened or is damaged goes through
    // raiseError naming the file; returns nullptr when the handler says Ignore.
    static std::unique_ptr<NtxFile> open(const std::filesystem::path& path, Mode mode);

    // Builds a new index file from (key, recno) pairs that `next` delivers in record order (it
    // returns false at the end). Sorts (equal keys stay in record order), bulk-loads the tree,
    // writes a temp file, fsyncs and renames it over `path`, then opens it exclusively.
    // With spec.unique only the first entry of each key is kept.
    static std::unique_ptr<NtxFile> create(
        const std::filesystem::path& path, const NtxSpec& spec,
        const std::function<bool(std::string& key, std::uint32_t& recno)>& next);

    const NtxSpec& spec() const;
    const std::filesystem::path& path() const;
    // False when opened for reading only, asked for or not (a file with other names is never
    // written in place).
    bool writable() const;

    // Cursor over the entries in index order.
    // Lands on the first entry whose key (its first key.size() bytes) is >= key. Returns true when
    // that entry's prefix equals key. Not found and !soft leaves the cursor at eof.
    bool seek(std::string_view key, bool soft);
    // Positions on exactly that entry (to resync after a goto); false (and eof) when it is absent.
    bool gotoEntry(std::string_view key, std::uint32_t recno);
    void goTop();
    void goBottom();
    // Moves n entries (negative: backwards) and returns the signed number of entries moved.
    // Running past the last entry leaves eof (that step is not counted); running before the first
    // stays on the first with bof set. From eof, a step back lands on the last entry.
    std::int64_t skip(std::int64_t n);
    // The common step of a walk: one entry forward when it lies in the leaf already cached under
    // the cursor and generation() is still `seen` (nothing is read from the file); true with its
    // record number. False (cursor unmoved) when skip(1) has to do the step.
    bool stepInLeaf(std::uint64_t seen, std::uint32_t& recno);
    // Counts the changes by other processes this file noticed (and went on from). Data read
    // elsewhere before such a change (the table's records) may be stale too.
    std::uint64_t generation() const;
    bool eof() const;
    bool bof() const;
    std::uint32_t recno() const;   // 0 at eof
    std::string_view key() const;  // empty at eof; valid until the cursor moves
    // 1-based position of the current entry in index order (0 at eof). Counts the entries of the
    // subtrees left of the cursor; the counts are kept per page until the file changes.
    std::uint32_t keyNo() const;
    std::uint32_t keyCount() const;

    // Adds an entry, splitting pages as needed. A unique index ignores a key that is present.
    // Leaves the cursor at eof.
    void insert(std::string_view key, std::uint32_t recno);
    // Removes exactly that entry; true when it was there. Underfull pages borrow from or merge
    // with a neighbour; pages dropped go on the file's empty-page list. Leaves the cursor at eof.
    bool remove(std::string_view key, std::uint32_t recno);
    // Writes changed pages, then the header; the file on disk is then a valid NTX.
    void flush();

  private:
    class Impl;
    explicit NtxFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The NTX key of a number for a field N(width, dec): the text the table engine stores for the
// value in such a field (formatFixed in runtime.h: 15 significant digits, then half away from
// zero) with the leading blanks turned into '0'. A negative number also turns
// its '-' into '0' and then every digit d into the byte 92 - d ('0' -> ',', '9' -> '#'); the
// decimal point stays. So -12.5 in N(8,2) is ",,,+*.'," and 12.5 is "00012.50": negatives sort
// below positives and memcmp order is numeric order. A value too wide gives width '*'s, as STR().
std::string ntxNumericKey(double value, int width, int dec);

}  // namespace plat::table
