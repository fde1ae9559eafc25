/*
 * Memo storage in 512-byte blocks behind one file descriptor that the DbtFile owns and closes.
 * open() is the only way to get an instance. read() follows a memo from its start block to the
 * first 0x1A. write() either rewrites a memo in its old blocks or appends it at the block that the
 * header or the file size names, then advances the header. Failures after opening name the file
 * and the operation "MEMO".
 */
#include "platform/table/dbt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error/error.h"
#include "platform/file/coding.h"
#include "platform/file/file.h"
#include "platform/table/dbfio.h"

namespace plat::table {
namespace {

constexpr char kEnd = 0x1A;

}  // namespace

DbtFile::DbtFile(std::filesystem::path path, int fd, bool writable)
    : path_(std::move(path)), fd_(fd), writable_(writable) {}

DbtFile::~DbtFile() {
    if (fd_ >= 0) ::close(fd_);
}

void DbtFile::fail(int genCode, const std::string& description, int osCode) const {
    io::fail(genCode, description, path_, "MEMO", osCode);
}

std::unique_ptr<DbtFile> DbtFile::open(const std::filesystem::path& path, bool writable) {
    const int fd = file::openRegular(path.string(), writable ? O_RDWR : O_RDONLY);
    if (fd < 0) {
        const int err = errno;
        io::fail(gencode::kOpen,
                 err == ENOENT ? "Memodatei fehlt" : "Memodatei kann nicht geöffnet werden", path,
                 "DBUSEAREA", err);
    }
    std::unique_ptr<DbtFile> dbt(new DbtFile(path, fd, writable));
    // A file shorter than one block has no header holding the next free block, so it is refused at
    // once.
    if (dbt->fileSize() < kBlockSize) dbt->fail(gencode::kCorrupt, "Memodatei ohne Kopfblock");
    return dbt;
}

std::string DbtFile::emptyImage() {
    std::string image(kBlockSize, '\0');
    file::encodeFixed32(reinterpret_cast<unsigned char*>(image.data()), 1);
    image[16] = 0x03;  // dBASE III
    return image;
}

std::filesystem::path DbtFile::pathFor(const std::filesystem::path& tablePath) {
    const std::string ext = tablePath.extension().string();
    // ext[1] is the first character after the dot: "table.dbf" gives "table.dbt", while ".DBF" or
    // no extension at all gives ".DBT".
    const bool lower = !ext.empty() && ext[1] >= 'a' && ext[1] <= 'z';
    std::filesystem::path wanted = tablePath;
    wanted.replace_extension(lower ? ".dbt" : ".DBT");
    return io::anyCase(wanted);
}

std::uint64_t DbtFile::fileSize() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(gencode::kRead, "Memodatei nicht lesbar", errno);
    return static_cast<std::uint64_t>(st.st_size);
}

std::uint32_t DbtFile::nextFree() const {
    unsigned char head[4];
    if (file::readAt(fd_, head, 4, 0) != 4) fail(gencode::kRead, "Memodatei nicht lesbar", errno);
    // The header may lag behind a writer that appended without updating it: never hand out a
    // block that already holds data.
    const std::uint64_t byEnd = (fileSize() + kBlockSize - 1) / kBlockSize;
    // For example, a header saying 5 over a 3000-byte file gives byEnd = (3000 + 511) / 512 = 6,
    // so block 6 is handed out. The 1 keeps the header block itself from ever being chosen.
    const std::uint64_t next = std::max<std::uint64_t>({file::decodeFixed32(head), byEnd, 1});
    if (next > 0xFFFFFFFFu) fail(gencode::kCorrupt, "Memodatei beschädigt");
    return static_cast<std::uint32_t>(next);
}

std::string DbtFile::read(std::uint32_t block) const {
    if (block == 0) return {};
    const std::uint64_t size = fileSize();
    std::uint64_t at = static_cast<std::uint64_t>(block) * kBlockSize;
    if (at >= size) fail(gencode::kCorrupt, "Memoblock außerhalb der Memodatei");
    std::string text;
    std::string chunk(std::size_t{64} * 1024, '\0');
    while (at < size) {
        const std::int64_t n = file::readAt(fd_, chunk.data(), chunk.size(), at);
        if (n < 0) fail(gencode::kRead, "Memodatei nicht lesbar", errno);
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        const void* end = std::memchr(chunk.data(), kEnd, got);
        const std::size_t take =
            end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - chunk.data())
                           : got;
        // A memo growing past kMaxMemo stops here and falls through to the damage report below, as
        // does a file that ends before any 0x1A.
        if (text.size() + take > kMaxMemo) break;
        text.append(chunk.data(), take);
        if (end != nullptr) return text;
        at += got;
    }
    fail(gencode::kCorrupt, "Memo ohne Endezeichen");
}

std::uint32_t DbtFile::write(std::string_view text, std::uint32_t oldBlock) {
    if (!writable_) fail(gencode::kWrite, "Memodatei ist schreibgeschützt geöffnet");
    if (text.find(kEnd) != std::string_view::npos) {
        fail(gencode::kArgument, "Memotext enthält das Endezeichen 0x1A");
    }
    // An empty text writes nothing and leaves the old blocks as they are; the caller gets 0, the
    // mark for no memo.
    if (text.empty()) return 0;
    // The text plus its two end bytes, rounded up to whole blocks: 510 bytes fill exactly one
    // block, 511 need two.
    const std::uint64_t needed = (text.size() + 2 + kBlockSize - 1) / kBlockSize;
    std::uint32_t block = 0;
    if (oldBlock != 0 && static_cast<std::uint64_t>(oldBlock) * kBlockSize < fileSize()) {
        // The old memo's room is judged from its text length as read now, and its start block is
        // reused only when the new text needs no more blocks than that.
        const std::uint64_t had = (read(oldBlock).size() + 2 + kBlockSize - 1) / kBlockSize;
        if (needed <= had) block = oldBlock;
    }
    const bool append = block == 0;
    if (append) block = nextFree();
    if (block + needed > 0xFFFFFFFFull) fail(gencode::kWrite, "Memodatei voll");
    std::string image(needed * kBlockSize, '\0');
    std::memcpy(image.data(), text.data(), text.size());
    image[text.size()] = kEnd;
    image[text.size() + 1] = kEnd;
    if (!file::writeAt(fd_, image.data(), image.size(),
                       static_cast<std::uint64_t>(block) * kBlockSize)) {
        fail(gencode::kWrite, "Schreibfehler in der Memodatei", errno);
    }
    // The header moves only after the data is written. If the header write fails, nextFree() still
    // skips the appended blocks because it also counts the file size.
    if (append) {
        unsigned char head[4];
        file::encodeFixed32(head, static_cast<std::uint32_t>(block + needed));
        if (!file::writeAt(fd_, head, 4, 0))
            fail(gencode::kWrite, "Schreibfehler in der Memodatei", errno);
    }
    return block;
}

void DbtFile::zap() {
    if (!writable_) fail(gencode::kWrite, "Memodatei ist schreibgeschützt geöffnet");
    unsigned char head[4];
    file::encodeFixed32(head, 1);
    // Sets the next free block back to 1 and cuts the file to its header block; the other header
    // bytes stay as they were.
    if (!file::writeAt(fd_, head, 4, 0) || ::ftruncate(fd_, kBlockSize) != 0) {
        fail(gencode::kWrite, "Schreibfehler in der Memodatei", errno);
    }
}

void DbtFile::sync() {
    if (writable_) ::fdatasync(fd_);
}

}  // namespace plat::table
