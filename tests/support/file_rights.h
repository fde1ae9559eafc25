// Root opens any file for writing, whatever its permission bits say. For the life of a
// WithoutRootOverride the calling thread gives that up (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH leave its effective set and stay permitted), so a file without write
// permission is read-only for root as well. Capabilities belong to a thread: what the test's
// thread opens is affected, nothing else. Without root it changes nothing. With `ownerRights` it
// gives up CAP_FOWNER as well: root then acts on other users' files (their permission bits, a
// sticky folder) as any user does.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

class WithoutRootOverride {
  public:
    explicit WithoutRootOverride(bool ownerRights = false) {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            ADD_FAILURE() << "capget";
            return;
        }
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) |
                               (ownerRights ? 1u << CAP_FOWNER : 0u));
        active_ = ::syscall(SYS_capset, &header_, less) == 0;
        if (!active_) ADD_FAILURE() << "capset: root keeps writing read-only files";
    }
    ~WithoutRootOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutRootOverride(const WithoutRootOverride&) = delete;
    WithoutRootOverride& operator=(const WithoutRootOverride&) = delete;

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool active_ = false;
};

}  // namespace testsupport
