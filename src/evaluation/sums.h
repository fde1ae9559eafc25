// ZEMART's summed records in memory, in the order the table gets them, with the values their
// fields hold; the run writes them into the table at each window refresh and at the end. What
// every summed line touches lies in one cache line per record; the rest apart.
// Its own open-addressing table rather than plat::file::SlotMap: that one maps an integer key to
// a slot of a fixed-size cache and erases; this one is keyed by the 13-byte article number (two
// words), grows with the articles of the period and never erases.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "evaluation/articlekey.h"
#include "platform/value/value.h"

namespace vok {

class Sums {
  public:
    struct alignas(64) Totals {
        ArticleKey key;
        double preis = 0, ekpre = 0, anzal = 0;
        std::array<char, 8> datum{};
        std::uint32_t recno = 0;  // 0 until written
        bool dirty = false;
    };
    struct Details {
        std::string agrup, artbe;
        double steuer = 0;
        // From the store pass.
        bool stored = false;  // found in the store
        plat::Value lfname, libnr1, eannr, arttx;
        double best = 0;
        std::optional<double> storePreis;
        std::string emonat;  // empty: not set
    };

    // Forgets every record; the slots keep their size.
    void clear();
    std::size_t size() const { return totals_.size(); }
    // The index of a key's record; -1 when there is none.
    int find(const ArticleKey& key) const {
        if (slots_.empty()) return -1;
        for (std::size_t i = hash(key) & mask();; i = (i + 1) & mask()) {
            const int s = slots_[i];
            if (s < 0 || totals_[static_cast<std::size_t>(s)].key == key) return s;
        }
    }
    // A new record for a key that find() does not know; returns its index (the next one).
    int add(const ArticleKey& key);
    Totals& totals(std::size_t i) { return totals_[i]; }
    Details& details(std::size_t i) { return details_[i]; }

  private:
    std::size_t mask() const { return slots_.size() - 1; }
    static std::size_t hash(const ArticleKey& k) {
        const std::uint64_t h = (k.head ^ (k.tail * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
    void place(std::size_t index);
    void grow();

    std::vector<Totals> totals_;
    std::vector<Details> details_;
    std::vector<int> slots_;
};

}  // namespace vok
