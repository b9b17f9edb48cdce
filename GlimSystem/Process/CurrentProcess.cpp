/*
 * Wraps system calls in small stateless functions, where a failed lookup of the directory or the
 * kernel's names becomes an empty optional rather than an exception.
 */
#include "GlimSystem/Process/CurrentProcess.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace glim::sys {

uid_t effectiveUser() noexcept {
    return ::geteuid();
}

pid_t currentProcessId() noexcept {
    return ::getpid();
}

bool processExists(pid_t pid) noexcept {
    // kill reads 0 as the caller's own process group and negative ids as groups, so either could
    // succeed without naming one process.
    if (pid < 1) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool isTerminal(int fd) noexcept {
    return ::isatty(fd) == 1;
}

void permitTracer(pid_t tracer) noexcept {
    ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(tracer), 0, 0, 0);
}

std::optional<std::string> currentDirectory() {
    // With a null buffer glibc allocates the result with malloc, so free must release it.
    const std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    if (!here) return std::nullopt;
    return std::string(here.get());
}

std::string currentDirectoryOrRoot() {
    return currentDirectory().value_or("/");
}

std::optional<KernelIdentity> kernelIdentity() {
    utsname names{};
    if (::uname(&names) != 0) return std::nullopt;
    return KernelIdentity{names.sysname, names.release, names.version};
}

}  // namespace glim::sys
