// An ARTNR as ZEMART's field holds it (13 bytes, padded with blanks), in two words: the lookup
// per summed line compares and hashes registers, never bytes written just before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vok {

struct ArticleKey {
    static constexpr std::size_t kWidth = 13;  // ZEMART's ARTNR

    std::uint64_t head = 0;  // bytes 1-8
    std::uint64_t tail = 0;  // bytes 9-13
    friend bool operator==(const ArticleKey&, const ArticleKey&) = default;

    // The first 13 bytes of s, padded with blanks when it is shorter.
    static ArticleKey of(std::string_view s) {
        ArticleKey k;
        if (s.size() >= kWidth) {
            std::uint32_t middle;
            std::memcpy(&k.head, s.data(), 8);
            std::memcpy(&middle, s.data() + 8, 4);
            k.tail = middle | std::uint64_t{static_cast<unsigned char>(s[12])} << 32;
            return k;
        }
        char padded[kWidth];
        std::memset(padded, ' ', kWidth);
        std::memcpy(padded, s.data(), s.size());
        return of(std::string_view(padded, kWidth));
    }
    std::string text() const;  // the 13 bytes
};

}  // namespace vok
