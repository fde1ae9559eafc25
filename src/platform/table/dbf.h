// dbf: one DBF table file (dBASE III layout) with its DBT memo file.
//
// Stands in for the DBF data half of the table engine. The file is the published dBASE III layout,
// byte for byte, since the back office reads and writes the same files while we use them:
//   32-byte header {version 0x03 / 0x83 with memo, last update YY MM DD, record count, header
//   length, record length}, 32-byte field descriptors, 0x0D, the records (a flag byte ' ' or '*',
//   then the fields as text), and the end mark 0x1A.
// Contract:
//  - One record buffer: load() fills it from the file, get()/put() work on it, flush() writes it
//    back. Record 0 or a number past the end gives the "phantom" record: all fields blank
//    (the values of an empty record; what the runtime shows at end of file).
//  - Values: C a text of the field's width (put pads or cuts); N a number (put rounds to the
//    field's decimals, half away from zero on the decimal value: 0.945 into N(10,2) is 0.95; a
//    number too wide for the field is refused; read as numericField() reads it); D a date
//    (YYYYMMDD, blanks for the empty date); L a logical (T/F; '?' and blanks read as false); M a
//    text kept in the DBT.
//  - Shared mode: the back office appends and rewrites records while we read. recordCount()
//    re-reads the header; when its record count or date changed, cached blocks are dropped.
//    Only records the file really holds are counted, whatever the header says. A record whose
//    flag byte is neither ' ' nor '*' (an append under way by a program that grew the file
//    first) is read from the file, not the cache, until it is whole. A record comes from one
//    read of the file, never from blocks read at different times; one rewritten at the moment
//    we read it can still come back half old, half new (Linux does not make a read atomic
//    against a write of the same bytes).
//  - Reads go through a block cache: a sequential or index-ordered scan makes one system call per
//    128 KiB, never one per record, and a record read is not copied until it is changed.
//  - Damage (truncated header, lengths that do not add up, bad field types or widths) is reported
//    through plat::raiseError with the file name and a German text (subsystem "DBFNTX").
//  - Writes: a record is written on flush(); an appended record is written at once with the end
//    mark and the new count in the header; commit() and the destructor write the header's date
//    and sync. pack() and zap() need an exclusive open.
//  - Locks follow lock.h; an exclusive open keeps every other opener out, and the other way round.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/value/value.h"

namespace plat::table {

class BlockCache;
class DbtFile;

// A numeric field's bytes: blanks, an optional sign, digits with at most one point, blanks; a
// field of blanks only is 0. Anything else ("nan", "inf", "1e5", "*****" (the overflow mark),
// "12abc", "- 5", "1 0.00", "12,50", a sign alone) is no number: nullopt. Allocation-free; the
// result is the correctly rounded double of the decimal text.
std::optional<double> numericText(const char* bytes, std::size_t width);
// As the runtime reads such a field into a value: what is no number reads 0. Readers that must
// not take damage for 0 use numericText().
inline double numericField(const char* bytes, std::size_t width) {
    return numericText(bytes, width).value_or(0.0);
}
inline double numericField(std::string_view bytes) {
    return numericField(bytes.data(), bytes.size());
}

// Whether a D field's eight bytes hold a valid date as YYYYMMDD digits (what DTOS keeps; anything
// else is the empty date).
inline bool validDtos(const char* eight) {
    // Eight digits, checked a word at a time (a byte is a digit when its high nibble is 3 and its
    // low one below 10); then the day, which only needs the calendar above the 28th.
    std::uint64_t w;
    std::memcpy(&w, eight, 8);
    constexpr std::uint64_t kEach = 0x0101010101010101ull;
    if ((((w & (kEach * 0xF0)) ^ (kEach * '0')) |
         (((w & (kEach * 0x0F)) + kEach * 6) & (kEach * 0xF0))) != 0)
        return false;
    const auto digit = [&](std::size_t i) { return eight[i] - '0'; };
    const int month = digit(4) * 10 + digit(5);
    const int day = digit(6) * 10 + digit(7);
    const int year = ((digit(0) * 10 + digit(1)) * 10 + digit(2)) * 10 + digit(3);
    if (day >= 1 && day <= 28 && month >= 1 && month <= 12 && year >= 1) return true;
    return Date::isValidYmd(year, month, day);
}

enum class OpenMode { Shared, Exclusive, ReadOnly };

// A field as DBCREATE takes it: name (stored upper case, at most 10 characters), type C, N, D, L
// or M, width and decimals (D, L and M take their fixed widths 8, 1 and 10 whatever is given).
struct FieldSpec {
    std::string name;
    char type = 'C';
    int width = 0;
    int dec = 0;
};

struct FieldInfo {
    std::string name;  // upper case
    char type;         // C N D L M (F is read as N)
    int width;
    int dec;
    std::uint32_t offset;  // within the record, after the flag byte
};

class DbfFile {
  public:
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;
    ~DbfFile();  // flushes, writes the header when changed, releases locks

    // Opens a table. A file that cannot be written opens read-only whatever `mode` asks. When
    // another opener keeps us out (exclusive holder, or any holder for an exclusive open), returns
    // nullptr and sets *held (no error is raised: that is the network-error case). A missing or
    // damaged file goes through raiseError.
    static std::unique_ptr<DbfFile> open(const std::filesystem::path& path, OpenMode mode,
                                         bool* held = nullptr);
    // Writes a new, empty table (and its DBT when a field is M), replacing any file there.
    // Bad names, types or widths go through raiseError. A table file that is open (here or in
    // another program) is not replaced: raiseError with gencode::kLock, "Datei wird von einem
    // anderen Programm benutzt" (Retry tries again); its open lock is held until the new file
    // is in place, so nobody opens the old one meanwhile.
    static void create(const std::filesystem::path& path, const std::vector<FieldSpec>& fields);

    const std::filesystem::path& path() const { return path_; }
    OpenMode mode() const { return mode_; }
    bool writable() const { return writable_; }
    const std::vector<FieldInfo>& fields() const { return fields_; }
    std::vector<FieldSpec> structure() const;
    // 0-based field index of a name (any case), or -1.
    int fieldIndex(std::string_view name) const;
    std::uint32_t headerLength() const { return headerLength_; }
    std::uint32_t recordLength() const { return recordLength_; }

    // The record count; while shared, re-read from the header first.
    std::uint32_t recordCount();
    // The count as last read, without touching the file.
    std::uint32_t knownCount() const { return count_; }
    // Shared: re-reads the header (record count, date) and drops cached blocks if it changed.
    void refresh();
    // Shared: drops every cached block (an index noticed another writer, who may have rewritten
    // records in place without touching the header). The current record is read again.
    void forgetCached();

    // Fills the record buffer. Returns false (buffer = phantom) when the record is not in the
    // file; while shared a number past the known count re-reads the header first.
    // REQUIRES: the buffer is flushed (a dirty buffer is written first).
    // `walking`: the caller skips through the table (reads ahead more eagerly than for a seek).
    bool load(std::uint32_t recno, bool walking = false);
    std::uint32_t loaded() const { return recno_; }  // 0 for the phantom record
    const char* buffer() const { return rec_; }
    std::string_view raw(int field) const;

    Value get(int field) const {
        const FieldInfo& f = fields_[static_cast<std::size_t>(field)];
        if (f.type == 'M') [[unlikely]]
            return memo(field);
        return decode(f, rec_);
    }
    void put(int field, const Value& value);
    bool deleted() const { return rec_[0] == '*'; }
    void setDeleted(bool on);
    bool dirty() const { return dirty_; }
    void flush() {
        if (dirty_) writeRecord();
    }

    // Appends a blank record, writes it at once and loads it. Returns its number.
    std::uint32_t append();
    // Appends a record given as raw bytes (flag byte included). REQUIRES: size recordLength().
    std::uint32_t appendRaw(std::string_view record);
    void pack();  // removes deleted records; REQUIRES exclusive
    // Writes the table anew with the records `next` hands out (raw bytes of recordLength(), flag
    // byte included; false when none is left): a new file beside this one, synced, then renamed
    // over it. This open, with its exclusive hold, moves to the new file before the rename, so no
    // other opener gets in between; at every moment the file under the name is the old table or
    // the new one, whole. A failure (a full disk) leaves the old file as it was and goes through
    // raiseError. The memo file is not touched (records keep their blocks); record and file
    // locks are given up. Through a symbolic link the file the link names is written anew, in
    // its own folder; the link stays. REQUIRES exclusive.
    void rewrite(const std::function<bool(std::string& record)>& next);
    void zap();  // removes every record; REQUIRES exclusive
    void commit();

    // Locks (lock.h). Never wait.
    bool lockRecord(std::uint32_t recno);
    void unlockRecord(std::uint32_t recno);
    bool lockFile();
    void unlockAll();
    bool fileLocked() const { return fileLocked_; }
    bool recordLocked(std::uint32_t recno) const;

    // Decodes a field from raw bytes the way get() does (memo fields give their block number).
    static Value decode(const FieldInfo& field, const char* bytes);

  private:
    DbfFile(std::filesystem::path path, int fd, OpenMode mode, bool writable);
    [[noreturn]] void fail(int genCode, const std::string& description, const std::string& op,
                           int osCode = 0) const;
    void readHeader();
    void writeRecord();
    void readUnfinished();
    void writeHeader(bool withCount);
    void blankBuffer();
    Value memo(int field) const;
    char* ownRecord();  // the record made ours to change
    std::uint64_t recordOffset(std::uint32_t recno) const {
        return headerLength_ + static_cast<std::uint64_t>(recno - 1) * recordLength_;
    }
    void requireWritable(const char* op) const;
    void requireExclusive(const char* op) const;
    std::uint32_t countInFile(std::uint32_t headerCount) const;

    std::filesystem::path path_;
    int fd_ = -1;
    OpenMode mode_;
    bool writable_;
    std::unique_ptr<BlockCache> cache_;
    std::unique_ptr<DbtFile> dbt_;
    std::vector<FieldInfo> fields_;
    std::unordered_map<std::string, int> byName_;
    std::uint32_t headerLength_ = 0;
    std::uint32_t recordLength_ = 0;
    std::uint32_t count_ = 0;
    unsigned char headerStamp_[8] = {};  // version, date and count as last read or written
    std::string buffer_;
    // The current record's bytes: in the block cache while unchanged, else buffer_.
    const char* rec_ = nullptr;
    std::uint32_t recno_ = 0;
    bool dirty_ = false;
    bool changed_ = false;  // written since open: the header date is due
    bool fileLocked_ = false;
    std::vector<std::uint32_t> lockedRecords_;
};

}  // namespace plat::table
