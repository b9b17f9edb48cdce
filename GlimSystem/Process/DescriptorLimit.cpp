#include "GlimSystem/Process/DescriptorLimit.hpp"

#include <atomic>

namespace glim::sys {
namespace {

// Zero until the limit is raised; read between fork and exec, so lock-free.
std::atomic<rlim_t> inheritedSoftLimit{0};
static_assert(std::atomic<rlim_t>::is_always_lock_free);

}  // namespace

rlim_t raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur == limit.rlim_max) return limit.rlim_cur;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    // The kernel refuses more than its nr_open even when the hard limit says otherwise; keep what was.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return before;
    rlim_t unset = 0;
    inheritedSoftLimit.compare_exchange_strong(unset, before);
    return limit.rlim_max;
}

void restoreInheritedDescriptorLimit() noexcept {
    const rlim_t soft = inheritedSoftLimit.load(std::memory_order_relaxed);
    if (soft == 0) return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace glim::sys
