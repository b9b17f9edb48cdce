/*
 * Decodes a wait status into an ExitStatus and puts it into words.
 */
#include "GlimSystem/Process/ProcessResult.hpp"

#include <sys/wait.h>
#include <cstring>

#include <fmt/format.h>

namespace glim::sys {

ExitStatus ExitStatus::fromWaitStatus(int waitStatus) {
    // Tested first, because WEXITSTATUS has a meaning only for a child that exited normally.
    if (WIFSIGNALED(waitStatus)) return signaled(WTERMSIG(waitStatus));
    return exited(WEXITSTATUS(waitStatus));
}

std::string ExitStatus::description() const {
    if (kind == Kind::exited) return fmt::format("exit code {}", value);
    return fmt::format("killed by signal {} ({})", value, ::strsignal(value));
}

}  // namespace glim::sys
