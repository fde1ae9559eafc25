// hashtable: a small fixed-size map from an integer key to a slot number, for the caches of
// the table engine (file block -> arena slot, index page -> page slot).
//
// Open addressing with linear probing and backward-shift deletion: no allocation after
// construction, and a lookup is a multiply and a compare or two with no node to chase (a scan
// looks a block up per record). The key `Empty` marks a free entry and is never stored.
// REQUIRES: at most `capacity` keys at once (the table is sized for twice that or more).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::file {

template <typename Key, Key Empty>
class SlotMap {
  public:
    explicit SlotMap(std::size_t capacity) {
        std::size_t size = 16;
        shift_ = 60;
        while (size < capacity * 2) {
            size *= 2;
            --shift_;
        }
        table_.resize(size);
    }

    // The slot stored for `key`, or -1.
    int find(Key key) const {
        for (std::size_t i = home(key);; i = next(i)) {
            if (table_[i].key == key) return table_[i].slot;
            if (table_[i].key == Empty) return -1;
        }
    }
    void put(Key key, int slot) {
        for (std::size_t i = home(key);; i = next(i)) {
            if (table_[i].key == key || table_[i].key == Empty) {
                table_[i] = {key, slot};
                return;
            }
        }
    }
    void erase(Key key) {
        std::size_t i = home(key);
        while (table_[i].key != key) {
            if (table_[i].key == Empty) return;
            i = next(i);
        }
        // Later entries of the probe run whose home lies outside (i, j] move into the hole.
        for (std::size_t j = next(i); table_[j].key != Empty; j = next(j)) {
            const std::size_t h = home(table_[j].key);
            if ((j > i) ? (h <= i || h > j) : (h <= i && h > j)) {
                table_[i] = table_[j];
                i = j;
            }
        }
        table_[i] = Entry{};
    }
    void clear() { std::fill(table_.begin(), table_.end(), Entry{}); }

  private:
    struct Entry {
        Key key = Empty;
        int slot = -1;
    };
    std::size_t next(std::size_t i) const { return (i + 1) & (table_.size() - 1); }
    // Fibonacci hashing: the high bits of the product, so keys that are multiples of a page
    // or block size spread as well as any.
    std::size_t home(Key key) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >>
                                        shift_);
    }
    std::vector<Entry> table_;
    int shift_ = 60;
};

}  // namespace plat::file
