// The records a run reaches through a back-office index, checked against that index. An index
// that leads to a record its key does not describe (a file of another table under this name, a
// crash between writing a record and its keys), or to one record twice, would give a figure the
// run cannot know: it is a damaged index, reported in the back office's words (the file named,
// the user told to let the back office reorganise its indexes) through raiseError, which does
// not return (neither Retry nor Ignore is offered).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/table/table.h"

namespace vok {

// The record the area's controlling order led to (by a seek or a step) must be where its own
// key puts it; else the damaged-index error for that order's file.
void requireEntryMatches(plat::table::WorkArea& a);

// One walk through an area's controlling order.
class IndexWalk {
  public:
    explicit IndexWalk(plat::table::WorkArea& a);
    // For the record the walk stands on: checks it (requireEntryMatches) and that the walk has
    // not met it before under the same key. False for a record met before under another key:
    // another program changed its key since, and it counted where it was met first.
    bool check();

  private:
    bool metUnderThisKey(std::string_view key);

    plat::table::WorkArea& a_;
    std::vector<std::uint64_t> seen_;  // a bit per record number
};

}  // namespace vok
