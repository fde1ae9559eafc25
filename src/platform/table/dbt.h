// dbt: the memo file of a table, in the dBASE III layout.
//
// Stands in for the memo half of the DBF table engine. Layout: 512-byte blocks; block 0 is the
// header whose first four bytes (little-endian) hold the next free block; a memo starts at a block
// boundary and ends with the bytes 0x1A 0x1A. A record's memo field holds the start block number
// as ten ASCII digits, or blanks for no memo.
// Contract:
//  - read() stops at the first 0x1A (the terminator's first byte), so files whose writer ended
//    memos with a single 0x1A read the same. It reads block-wise and holds at most kMaxMemo bytes:
//    a memo with no end mark within that bound or before the end of the file ("Memo ohne
//    Endezeichen"), or one starting beyond the file, is reported as damage through raiseError
//    naming the file, never read on into memory.
//  - write() puts a text back into its old blocks when it fits there, else appends it at the end
//    and advances the header; freed blocks are not reused (as dBASE III does).
//  - Texts are byte strings; a text holding 0x1A cannot be stored and is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace plat::table {

class DbtFile {
  public:
    static constexpr std::uint32_t kBlockSize = 512;
    // The longest memo read (16 MiB; dBASE III and the back office keep memos far shorter).
    static constexpr std::size_t kMaxMemo = std::size_t{16} << 20;

    DbtFile(const DbtFile&) = delete;
    DbtFile& operator=(const DbtFile&) = delete;
    ~DbtFile();

    // Opens an existing memo file; damage or a missing file goes through raiseError.
    static std::unique_ptr<DbtFile> open(const std::filesystem::path& path, bool writable);
    // The bytes of an empty memo file (the header block alone).
    static std::string emptyImage();
    // The memo file that belongs to a table file: same name, extension .DBT in the case of the
    // table's extension; an existing file whose name differs only in case is taken.
    static std::filesystem::path pathFor(const std::filesystem::path& tablePath);

    const std::filesystem::path& path() const { return path_; }

    // The text of the memo starting at `block`; 0 gives "".
    std::string read(std::uint32_t block) const;
    // Stores `text` and returns its start block (0 for an empty text). `oldBlock` is the memo the
    // field held before (0 for none).
    std::uint32_t write(std::string_view text, std::uint32_t oldBlock);
    // Empties the file down to its header block.
    void zap();
    void sync();

  private:
    DbtFile(std::filesystem::path path, int fd, bool writable);
    [[noreturn]] void fail(int genCode, const std::string& description, int osCode = 0) const;
    std::uint64_t fileSize() const;
    std::uint32_t nextFree() const;

    std::filesystem::path path_;
    int fd_ = -1;
    bool writable_ = false;
};

}  // namespace plat::table
