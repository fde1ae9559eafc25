/*
 * Only a named entry point for the platform's type-ahead flush.
 */
#include "common/delkey.h"

#include "platform/gui/events.h"

namespace vok {

void DELKEY() { plat::clearTypeAhead(); }

}  // namespace vok
