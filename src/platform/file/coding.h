// coding: little-endian integers in byte buffers, as the DBF, DBT and NTX headers and pages
// hold them, and eight bytes read as a number that orders as the bytes do. The one place that
// spells out the byte order; every file format reads through it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace plat::file {

inline std::uint16_t decodeFixed16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t decodeFixed32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Values wider than the field keep their low bytes.
inline void encodeFixed16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void encodeFixed32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Eight bytes as one number whose order is the bytes' memcmp order (a key, a DTOS date), so that
// two keys compare eight bytes at a time. The bytes are loaded as they lie and swapped: this
// assumes a little-endian host (x86-64 and AArch64 as Linux runs them); another host stops the
// build here instead of ordering keys wrongly.
static_assert(std::endian::native == std::endian::little,
              "decodeOrdered64 assumes a little-endian host");
inline std::uint64_t decodeOrdered64(const void* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

}  // namespace plat::file
