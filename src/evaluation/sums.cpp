/*
 * Keeps records in insertion order and finds them through a power-of-two table of indices with
 * linear probing. The table doubles before it gets more than half full, and clear keeps its size.
 */
#include "evaluation/sums.h"

namespace vok {

void Sums::clear() {
    totals_.clear();
    details_.clear();
    slots_.assign(slots_.size(), -1);
}

int Sums::add(const ArticleKey& key) {
    // The first add grows an empty table to 1024 slots; the 513th grows it to 2048, since (512 +
    // 1) * 2 > 1024.
    if ((totals_.size() + 1) * 2 > slots_.size()) grow();
    totals_.push_back({});
    totals_.back().key = key;
    details_.emplace_back();
    place(totals_.size() - 1);
    return static_cast<int>(totals_.size() - 1);
}

void Sums::place(std::size_t index) {
    std::size_t i = hash(totals_[index].key) & mask();
    while (slots_[i] >= 0) i = (i + 1) & mask();
    slots_[i] = static_cast<int>(index);
}

void Sums::grow() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, -1);
    for (std::size_t r = 0; r < totals_.size(); ++r) place(r);
}

}  // namespace vok
