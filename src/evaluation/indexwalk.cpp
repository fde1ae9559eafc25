#include "evaluation/indexwalk.h"

#include <algorithm>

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
    plat::raiseError(info);
    throw plat::RuntimeError(info);  // no handler may let it pass
}

}  // namespace

void requireEntryMatches(plat::table::WorkArea& a) {
    if (!a.entryMatches()) [[unlikely]]
        damagedIndex(a);
}

IndexWalk::IndexWalk(plat::table::WorkArea& a) : a_(a) { seen_.assign(a.lastRec() / 64 + 1, 0); }

bool IndexWalk::check() {
    requireEntryMatches(a_);
    const std::uint32_t r = a_.recno();
    const std::string_view key = a_.orderKey();
    if (key != groupKey_) {
        groupKey_.assign(key);
        group_.clear();
    }
    const std::size_t word = r / 64;
    const std::uint64_t bit = std::uint64_t{1} << (r % 64);
    if (word >= seen_.size()) seen_.resize(std::max(word + 1, seen_.size() * 2), 0);
    if (seen_[word] & bit) [[unlikely]] {
        if (std::find(group_.begin(), group_.end(), r) != group_.end()) damagedIndex(a_);
        return false;
    }
    seen_[word] |= bit;
    group_.push_back(r);
    return true;
}

}  // namespace vok
