#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace glim::testing {

// While it lives, file permission bits bind the calling thread even when it runs as root, so a
// test of a file that cannot be read or a folder that cannot be written runs in a root CI too:
// root's overrides (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave the thread's effective
// capabilities and come back on destruction. Capabilities belong to a thread, so only work done on
// this thread (or on threads it starts meanwhile) is held to the bits. A process that is not root
// is held to them already and changes nothing. Throws when the capabilities cannot be changed.
class PermissionsEnforced {
public:
    PermissionsEnforced() {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &header_, saved_) != 0) fail("capget");
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &header_, lowered) != 0) fail("capset");
        lowered_ = true;
    }
    ~PermissionsEnforced() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

private:
    [[noreturn]] static void fail(const char* call) {
        throw std::runtime_error(std::string(call) +
                                 " could not hold root to file permissions: " + std::strerror(errno));
    }

    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

}  // namespace glim::testing
