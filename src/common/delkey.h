// Keyboard flush.
#pragma once

namespace vok {

// Empties the keyboard type-ahead: keys typed but not yet fetched as events are thrown away.
void DELKEY();

}  // namespace vok
