// runtimeset: the process-wide run-time settings that the program switches while it runs.
//
// Stands in for the runtime's SET settings that are not fixed at start-up. Today that is only the
// insert flag (setting 29): one flag for the whole process, shared by every entry field, toggled
// by the Insert key in any of them and kept between fields and dialogs. Off (overstrike) at start,
// as the runtime has it.
// Contract:
//  - Reads and writes are atomic; the entry fields use the flag from the GUI thread only.
#pragma once

#include <atomic>

namespace plat {

namespace detail {
inline std::atomic<bool>& insertFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}
}  // namespace detail

// True: typing inserts; false: typing overwrites.
inline bool insertMode() { return detail::insertFlag().load(); }

// Sets the insert flag and returns its previous value.
inline bool setInsertMode(bool on) { return detail::insertFlag().exchange(on); }

}  // namespace plat
