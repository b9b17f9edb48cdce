#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace glim::sys {

// Facts about this process and its neighbours that several modules ask for.

// The user whose files and sockets count as ours.
uid_t effectiveUser() noexcept;
pid_t currentProcessId() noexcept;

// Whether a process with this id exists now, whoever owns it: one of another user's answers the
// probe with EPERM and still exists. Ids below 1 name no single process.
bool processExists(pid_t pid) noexcept;

// The working directory, or nothing when it was removed or cannot be named.
std::optional<std::string> currentDirectory();
// The same, or "/" where it cannot be named: where a session that names no folder is taken to run.
std::string currentDirectoryOrRoot();

// Whether the descriptor (standard input, say) is a terminal a person types at or reads.
bool isTerminal(int fd) noexcept;

// Lets `tracer` read this process under Yama's restricted ptrace, where only ancestors may; 0
// takes the permission back. Whether the kernel agreed does not matter to a caller that can do
// without the trace.
void permitTracer(pid_t tracer) noexcept;

// What the running kernel calls itself.
struct KernelIdentity {
    std::string system;   // "Linux"
    std::string release;  // "6.1.0-18-amd64"
    std::string version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"

    bool operator==(const KernelIdentity&) const = default;
};

// Nothing when uname fails.
std::optional<KernelIdentity> kernelIdentity();

}  // namespace glim::sys
