// ntxformat: the NTX file layout and its checks (internal to the table module; ntx.h is the
// public header).
//
// Header page (offset 0):
//   0 u16 signature (6; 7 is read too)   2 u16 version (bumped on every change)
//   4 u32 root page offset               8 u32 free page list head (0: none)
//  12 u16 item size (key size + 8)      14 u16 key size
//  16 u16 key decimals                  18 u16 max items per page
//  20 u16 half page                     22 char[256] key expression, NUL-terminated
// 278 u8  unique flag                   the rest zero.
// Every other page: u16 item count, u16 offsets[max + 1] of the item slots within the page, then
// the slots. An item is {u32 left child page offset, u32 record number, key}. Item `count` holds
// only the rightmost child. All child offsets of a leaf are 0, all of an inner page non-zero.
// Entries live in inner pages too: the in-order walk is child 0, item 0, child 1, ..., child count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/file/coding.h"

namespace plat::table::ntx {

constexpr std::uint32_t kPage = 1024;
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxSlotItems = 128;  // max items + 1 never exceeds 1022 / 11
constexpr std::uint16_t kSignature = 6;
constexpr std::size_t kHeaderCompare = 512;  // the header bytes compared to notice a change

using file::decodeFixed16;
using file::decodeFixed32;
using file::encodeFixed16;
using file::encodeFixed32;

// Thrown inside the index code, turned into raiseError at the public boundary.
struct Damage {
    std::string detail;
};
struct IoFailure {
    int gen;
    int err;
    std::string detail;
};
[[noreturn]] inline void damaged(std::string detail) { throw Damage{std::move(detail)}; }

// Reports an index failure through raiseError (subsystem "DBFNTX", a German text by gen code).
ErrorAction reportError(const std::filesystem::path& path, int gen, int err,
                        const std::string& detail, const char* op, bool retry);

// The most items a page holds for a key size: count, max + 1 offsets and max + 1 slots fit in a
// page, kept even so that a split leaves two halves of equal size.
int maxItemsFor(int keySize);

// memcmp order of n bytes, eight at a time: keys are short, and a call to memcmp per key costs
// more than the compare (the walk checks the order of every page it reads).
inline int compareKeys(const void* pa, const void* pb, std::size_t n) {
    const auto* a = static_cast<const std::uint8_t*>(pa);
    const auto* b = static_cast<const std::uint8_t*>(pb);
    for (; n >= 8; n -= 8, a += 8, b += 8) {
        const std::uint64_t x = plat::file::decodeOrdered64(a);
        const std::uint64_t y = plat::file::decodeOrdered64(b);
        if (x != y) return x < y ? -1 : 1;
    }
    for (; n > 0; --n, ++a, ++b)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}
int compareBytes(std::string_view a, std::string_view b);

struct Header {
    std::uint16_t signature = kSignature;
    std::uint16_t version = 0;
    std::uint32_t root = 0;
    std::uint32_t freeList = 0;
    std::uint16_t itemSize = 0;
    std::uint16_t keySize = 0;
    std::uint16_t keyDec = 0;
    std::uint16_t maxItem = 0;
    std::uint16_t halfPage = 0;
    std::string keyExpr;
    bool unique = false;
};

// Parses and checks a header page; damage throws.
Header parseHeader(const std::uint8_t* h, std::uint64_t fileSize);
// A header page for a new index (version 1, no free pages).
std::array<std::uint8_t, kPage> newHeaderPage(const Header& h);

// A page's item slots as read: count, slot offsets, leaf or inner.
struct PageShape {
    std::uint16_t count = 0;
    bool leaf = true;
    std::uint32_t maxChild = 0;  // the largest child offset (the caller checks it lies in the file)
};
// Checks a page image at offset `off` (counts, slot offsets, child offsets, key order) and
// fills offs[0..count]; damage throws. A page with zero and non-zero children is damage: the
// zero child's subtree would be dropped unseen.
PageShape parsePage(const std::uint8_t* d, std::uint32_t off, const Header& h, std::uint16_t* offs);

// A page taken apart for changes.
struct Item {
    std::uint32_t child = 0;
    std::uint32_t recno = 0;
    std::string key;
};
struct Node {
    std::vector<Item> items;
    std::uint32_t right = 0;
};
// Writes a node into a page image: slots in order, offsets for every slot.
void encodePage(std::uint8_t* d, const Node& n, const Header& h);

}  // namespace plat::table::ntx
