#pragma once

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace glim::sys {

// What /proc tells about one process. Every field is fixed for the life of the process (short of it
// rewriting its own command line), so two readers comparing facts about the same pid agree exactly,
// and pid plus startMicros identifies a process even across pid reuse.
struct ProcessFacts {
    pid_t pid = 0;
    pid_t parentPid = 0;
    std::int64_t startMicros = 0;               // microseconds since 1970-01-01T00:00:00Z
    std::optional<std::string> terminal;        // controlling terminal, such as "/dev/pts/3"
    std::string name;                           // comm: the kernel's short executable name
    std::optional<std::string> executablePath;  // unreadable for other users' processes and zombies
    std::vector<std::string> arguments;         // empty for kernel threads and zombies

    bool operator==(const ProcessFacts&) const = default;
};

// Where the facts come from; tests point it at a directory of fixture files.
struct ProcFilesystem {
    std::filesystem::path root;
    long clockTicksPerSecond = 0;
    // Seconds since 1970 at boot; found on every look-up while unknown.
    std::optional<std::int64_t> bootSeconds{};
    // Where the boot time is found: the clocks, which give what the kernel writes as btime, or
    // <root>/stat. That file holds every CPU's counters: a hook's short process paid more for it
    // than for the rest of its look-ups.
    bool bootTimeFromClocks = false;

    static ProcFilesystem system();  // /proc, sysconf(_SC_CLK_TCK) and the boot time from the clocks

    // The same with the boot time read once now, for a walk over many processes; unchanged when
    // it cannot be read.
    ProcFilesystem withBootTime() const;
};

// Whether a look-up reads the command line too; a walk that does not need it saves one file.
enum class ReadArguments { yes, no };

// Nothing when the process does not exist or its stat cannot be understood.
std::optional<ProcessFacts> processInfo(pid_t pid);
std::optional<ProcessFacts> processInfo(pid_t pid, const ProcFilesystem& proc,
                                        ReadArguments arguments = ReadArguments::yes);

// The device path for a tty_nr from /proc/<pid>/stat: pseudo-terminals and virtual consoles.
// Nothing for 0 (no terminal) and for other kinds of device.
std::optional<std::string> terminalPath(std::uint32_t ttyNumber);

}  // namespace glim::sys
