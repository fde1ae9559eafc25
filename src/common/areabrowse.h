// A browse over the selected work area, as the evaluation window and the branch registry show
// their tables.
#pragma once

namespace plat {
class Browse;
}

namespace vok {

// Connects the browse's navigation (skip, top, bottom, positions) to the work area that is
// selected when the browse moves, in its index order; an area without a table shows nothing.
// Call before the browse is created.
void browseSelectedArea(plat::Browse& browse);

}  // namespace vok
