// The file under an open index: its header, exact reads and writes, and the pages through the
// cache, each checked when it is read.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/table/ntximpl.h"

namespace plat::table {

using namespace ntx;

NtxFile::Impl::Impl(std::filesystem::path path, Mode mode, int fd)
    : path_(std::move(path)), mode_(mode), fd_(fd), cache_(fd) {
    cache_.beforeWrite = [this] { markChanging(); };
}

NtxFile::Impl::~Impl() {
    if (fd_ >= 0) ::close(fd_);
}

void NtxFile::Impl::readExact(std::uint8_t* buf, std::size_t n, std::uint64_t off) const {
    ntx::readExact(fd_, buf, n, off);
}
void NtxFile::Impl::writeExact(const std::uint8_t* buf, std::size_t n, std::uint64_t off) {
    cache_.dropReadAhead();  // what was read ahead may be older than what we write
    ntx::writeExact(fd_, buf, n, off);
}

std::uint64_t NtxFile::Impl::diskSize() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw IoFailure{gencode::kRead, errno, "fstat"};
    return static_cast<std::uint64_t>(st.st_size);
}

void NtxFile::Impl::loadHeader() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw IoFailure{gencode::kRead, errno, "fstat"};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    writtenAtLoad_ = st.st_mtim;
    if (size < kPage) damaged("Datei zu kurz");
    std::array<std::uint8_t, kPage> h{};
    readExact(h.data(), kPage, 0);
    std::memcpy(headerBytes_.data(), h.data(), kHeaderCompare);  // damaged or not: what we saw
    hdr_ = parseHeader(h.data(), size);
    diskSize_ = size;
    end_ = size / kPage * kPage;
    spec_.keyExpr = hdr_.keyExpr;
    spec_.keySize = hdr_.keySize;
    spec_.keyDec = hdr_.keyDec;
    spec_.unique = hdr_.unique;
    if (!typeKnown_) spec_.keyType = hdr_.keyDec > 0 ? 'N' : 'C';
    typeKnown_ = true;
    pageLimit_ = static_cast<std::uint64_t>(end_ / kPage) * hdr_.maxItem + 1;
}

void NtxFile::Impl::writeHeader() {
    std::array<std::uint8_t, kPage> h{};
    readExact(h.data(), kPage, 0);  // keeps whatever follows the fields we know
    encodeFixed16(h.data(), hdr_.signature);
    encodeFixed16(h.data() + 2, hdr_.version);
    encodeFixed32(h.data() + 4, hdr_.root);
    encodeFixed32(h.data() + 8, hdr_.freeList);
    writeExact(h.data(), kPage, 0);
    std::memcpy(headerBytes_.data(), h.data(), kHeaderCompare);
}

// REQUIRES: no changes pending.
void NtxFile::Impl::dropCache() {
    cache_.clear();
    countMemo_.clear();
    total_.reset();
}

// A page offset must lie in the file. The file may have grown since we looked (another
// process adds pages before it writes the header), so look again before calling it damage.
void NtxFile::Impl::checkPageOffset(std::uint32_t off) {
    if (off < kPage || off % kPage != 0) damaged("Seitenverweis " + std::to_string(off));
    if (off >= end_) {
        diskSize_ = diskSize();
        end_ = std::max<std::uint64_t>(end_, diskSize_ / kPage * kPage);
        if (off >= end_) damaged("Seitenverweis " + std::to_string(off) + " hinter dem Dateiende");
    }
}

// Parses and checks a page image in s.data.
void NtxFile::Impl::parse(Slot& s) {
    const PageShape shape = parsePage(s.data.data(), s.off, hdr_, s.offs.data());
    if (shape.maxChild != 0) checkPageOffset(shape.maxChild);
    s.count = shape.count;
    s.leaf = shape.leaf;
}

NtxFile::Impl::Slot& NtxFile::Impl::pageLookup(std::uint32_t off) {
    if (Slot* s = cache_.find(off)) return *s;
    checkPageOffset(off);
    Slot& s = cache_.claim();
    s.dirty = false;
    s.checked = false;
    try {
        const bool fromDisk = cache_.read(s.data.data(), off, end_);
        if (fromDisk && watching()) checkUnchanged();
        s.off = off;
        parse(s);
    } catch (...) {
        cache_.abandon(s);
        throw;
    }
    cache_.add(s);
    return s;
}

Node NtxFile::Impl::decode(const Slot& s) const {
    Node n;
    n.items.resize(s.count);
    for (int i = 0; i < s.count; ++i) {
        Item& it = n.items[static_cast<std::size_t>(i)];
        it.child = child(s, i);
        it.recno = recnoAt(s, i);
        it.key.assign(keyAt(s, i));
    }
    n.right = child(s, s.count);
    return n;
}

}  // namespace plat::table
