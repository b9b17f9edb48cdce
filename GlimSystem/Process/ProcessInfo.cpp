#include "GlimSystem/Process/ProcessInfo.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Files/PathInfo.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <functional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace glim::sys {

namespace {

// Far above any real stat or command line; keeps a runaway file from exhausting memory.
constexpr std::size_t fileSizeLimit = 16 * 1024 * 1024;
constexpr std::int64_t microsPerSecond = 1'000'000;

// Reads until `complete` says the contents so far are whole, or to the end of the file. A /proc
// file is made whole by its first read, so a reader that can tell saves the read that would only
// find the end.
std::optional<std::string> readFile(const std::filesystem::path& path,
                                    const std::function<bool(std::string_view)>& complete) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen()) return std::nullopt;
    std::string contents;
    char buffer[16 * 1024];
    while (contents.size() < fileSizeLimit) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
        if (complete && complete(contents)) break;
    }
    return contents;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    return readFile(path, {});
}

template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> splitOnSpaces(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (true) {
        position = text.find_first_not_of(" \n", position);
        if (position == std::string_view::npos) break;
        std::size_t end = std::min(text.find_first_of(" \n", position), text.size());
        fields.push_back(text.substr(position, end - position));
        position = end;
    }
    return fields;
}

std::optional<std::int64_t> readBootSeconds(const std::filesystem::path& root) {
    // Complete once the btime line has ended; what follows it is not needed.
    std::optional<std::string> stat = readFile(root / "stat", [](std::string_view text) {
        const std::size_t line = text.find("\nbtime ");
        return line != std::string_view::npos && text.find('\n', line + 1) != std::string_view::npos;
    });
    if (!stat) return std::nullopt;
    std::string_view rest(*stat);
    while (!rest.empty()) {
        std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        if (line.starts_with("btime ")) return parseNumber<std::int64_t>(line.substr(6));
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }
    return std::nullopt;
}

// btime is the real-time clock less the time since boot, in whole seconds. The two clocks are read
// one after the other, so the time since boot is taken on both sides of the real time and halved.
std::optional<std::int64_t> bootSecondsFromClocks() {
    timespec before{};
    timespec real{};
    timespec after{};
    if (::clock_gettime(CLOCK_BOOTTIME, &before) != 0 || ::clock_gettime(CLOCK_REALTIME, &real) != 0 ||
        ::clock_gettime(CLOCK_BOOTTIME, &after) != 0)
        return std::nullopt;
    constexpr std::int64_t nanosPerSecond = 1'000'000'000;
    const auto nanos = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * nanosPerSecond + time.tv_nsec;
    };
    const std::int64_t sinceBoot = nanos(before) + (nanos(after) - nanos(before)) / 2;
    const std::int64_t boot = nanos(real) - sinceBoot;
    if (boot < 0) return std::nullopt;
    return boot / nanosPerSecond;
}

std::optional<std::int64_t> findBootSeconds(const ProcFilesystem& proc) {
    if (proc.bootSeconds) return proc.bootSeconds;
    return proc.bootTimeFromClocks ? bootSecondsFromClocks() : readBootSeconds(proc.root);
}

// btime + starttime/ticks in whole microseconds, split so that no intermediate product can overflow
// for any real start time and the result is exact to the tick.
std::optional<std::int64_t> startMicros(std::int64_t bootSeconds, std::int64_t startTicks,
                                        long ticksPerSecond) {
    if (bootSeconds < 0 || startTicks < 0 || ticksPerSecond <= 0) return std::nullopt;
    std::int64_t wholeSeconds = startTicks / ticksPerSecond;
    std::int64_t remainderTicks = startTicks % ticksPerSecond;
    std::int64_t boot = 0;
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    std::int64_t total = 0;
    if (__builtin_mul_overflow(bootSeconds, microsPerSecond, &boot) ||
        __builtin_mul_overflow(wholeSeconds, microsPerSecond, &whole) ||
        __builtin_mul_overflow(remainderTicks, microsPerSecond, &fraction) ||
        __builtin_add_overflow(boot, whole, &total) ||
        __builtin_add_overflow(total, fraction / ticksPerSecond, &total)) {
        return std::nullopt;
    }
    return total;
}

std::vector<std::string> splitArguments(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::size_t position = 0;
    while (position < commandLine.size()) {
        std::size_t end = std::min(commandLine.find('\0', position), commandLine.size());
        arguments.emplace_back(commandLine, position, end - position);
        position = end + 1;
    }
    return arguments;
}

}  // namespace

ProcFilesystem ProcFilesystem::system() {
    return {"/proc", ::sysconf(_SC_CLK_TCK), std::nullopt, true};
}

ProcFilesystem ProcFilesystem::withBootTime() const {
    ProcFilesystem known = *this;
    known.bootSeconds = findBootSeconds(*this);
    return known;
}

std::optional<std::string> terminalPath(std::uint32_t ttyNumber) {
    // The kernel packs the device number as minor bits 0-7, major bits 8-19, minor bits 20-31.
    std::uint32_t major = (ttyNumber >> 8) & 0xfff;
    std::uint32_t minor = (ttyNumber & 0xff) | ((ttyNumber >> 12) & 0xfff00);
    if (major >= 136 && major <= 143) return fmt::format("/dev/pts/{}", (major - 136) * 256 + minor);
    if (major == 4 && minor < 64) return fmt::format("/dev/tty{}", minor);
    return std::nullopt;
}

std::optional<ProcessFacts> processInfo(pid_t pid) {
    return processInfo(pid, ProcFilesystem::system());
}

std::optional<ProcessFacts> processInfo(pid_t pid, const ProcFilesystem& proc, ReadArguments arguments) {
    if (pid <= 0) return std::nullopt;
    std::filesystem::path directory = proc.root / std::to_string(pid);
    // One line, ended by its line feed.
    std::optional<std::string> stat =
        readFile(directory / "stat", [](std::string_view text) { return text.ends_with('\n'); });
    if (!stat) return std::nullopt;

    // comm sits in parentheses and may itself hold spaces and parentheses; only the last ')' ends it.
    std::size_t open = stat->find('(');
    std::size_t close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    std::vector<std::string_view> fields = splitOnSpaces(std::string_view(*stat).substr(close + 1));
    // Fields counted from the state, which is field 3 of the line.
    constexpr std::size_t parentField = 4 - 3;
    constexpr std::size_t terminalField = 7 - 3;
    constexpr std::size_t startField = 22 - 3;
    if (fields.size() <= startField) return std::nullopt;
    std::optional<pid_t> parent = parseNumber<pid_t>(fields[parentField]);
    std::optional<std::int32_t> tty = parseNumber<std::int32_t>(fields[terminalField]);
    std::optional<std::int64_t> startTicks = parseNumber<std::int64_t>(fields[startField]);
    std::optional<std::int64_t> boot = findBootSeconds(proc);
    if (!parent || !tty || !startTicks || !boot) return std::nullopt;
    std::optional<std::int64_t> start = startMicros(*boot, *startTicks, proc.clockTicksPerSecond);
    if (!start) return std::nullopt;

    ProcessFacts facts;
    facts.pid = pid;
    facts.parentPid = *parent;
    facts.startMicros = *start;
    facts.terminal = terminalPath(static_cast<std::uint32_t>(*tty));
    facts.name = stat->substr(open + 1, close - open - 1);
    // Nothing for another user's process or a zombie.
    facts.executablePath = readlinkIfAny((directory / "exe").string());
    if (arguments == ReadArguments::yes) {
        if (std::optional<std::string> commandLine = readWholeFile(directory / "cmdline"))
            facts.arguments = splitArguments(*commandLine);
    }
    return facts;
}

}  // namespace glim::sys
