#include "evaluation/indexwalk.h"

#include <algorithm>
#include <string>

#include "common/dospath.h"
#include "common/reorganise.h"
#include "platform/error/error.h"

namespace vok {

namespace {

[[noreturn]] void damagedIndex(plat::table::WorkArea& a) {
    const std::filesystem::path file = a.indexFile();
    plat::ErrorInfo info;
    info.subsystem = "DBFNTX";
    info.genCode = plat::gencode::kCorrupt;
    info.description = reorganiseText(dosFile(file), kFileFaulty);
    info.filename = file.string();
    info.operation = "ZEMJOB";
    plat::raiseFatal(info);  // no handler may let it pass
}

}  // namespace

void requireEntryMatches(plat::table::WorkArea& a) {
    if (!a.entryMatches()) [[unlikely]]
        damagedIndex(a);
}

IndexWalk::IndexWalk(plat::table::WorkArea& a) : a_(a) { seen_.assign(a.lastRec() / 64 + 1, 0); }

bool IndexWalk::check() {
    std::string_view key;
    if (!a_.entryMatches(&key)) [[unlikely]]
        damagedIndex(a_);
    const std::uint32_t r = a_.recno();
    const std::size_t word = r / 64;
    const std::uint64_t bit = std::uint64_t{1} << (r % 64);
    if (word >= seen_.size()) seen_.resize(std::max(word + 1, seen_.size() * 2), 0);
    if (seen_[word] & bit) [[unlikely]] {
        if (metUnderThisKey(key)) damagedIndex(a_);
        return false;
    }
    seen_[word] |= bit;
    return true;
}

// Whether an entry before the cursor with the same key leads to the current record too: equal
// keys lie together, so the entries back to the first of this key are all there is to look at.
// The cursor is back where it was afterwards.
bool IndexWalk::metUnderThisKey(std::string_view key) {
    const std::string k(key);
    const std::uint32_t r = a_.recno();
    bool met = false;
    std::int64_t back = 0;
    while (!met && a_.skipper(-1) == -1) {
        ++back;
        std::string_view other;
        if (!a_.entryMatches(&other) || other != k) break;
        met = a_.recno() == r;
    }
    a_.skipper(back);
    return met;
}

}  // namespace vok
