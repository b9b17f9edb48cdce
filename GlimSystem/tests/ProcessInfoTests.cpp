/*
 * Checks how process facts are read from /proc, mostly against a small imitation of that tree in a
 * temporary folder, where odd names, broken lines and extreme numbers can be set up at will. A
 * start time is the boot time from the tree's top-level stat file plus the process's start ticks
 * divided by the tick rate, so the fixtures fix all three numbers. The later tests read the real
 * system and compare the facts with what other calls say about this process and a child. Reading
 * the same process twice has to give equal facts.
 */
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"
#include "GlimTesting/ExecutedProcess.hpp"

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace glim::sys {

// GoogleTest finds this through the namespace of ProcessFacts, so it has to stand here and not in
// the unnamed namespace below.
void PrintTo(const ProcessFacts& facts, std::ostream* out) {
    *out << fmt::format("pid {} parent {} start {} terminal {} name \"{}\" exe {} arguments [{}]", facts.pid,
                        facts.parentPid, facts.startMicros, facts.terminal.value_or("none"), facts.name,
                        facts.executablePath.value_or("none"), fmt::join(facts.arguments, "|"));
}

namespace {

// Owns a temporary folder laid out like /proc: a stat file at the top and one numbered folder per
// process. Its destructor removes the tree, so a fixture has to outlive the look-ups made through
// its proc().
class FixtureProc {
public:
    FixtureProc() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glim-proc-XXXXXX").string();
        // mkdtemp() overwrites the X's inside `pattern` with the name it chose, so the path is
        // taken after the call.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        // The btime line is the boot time in seconds, and the start times expected in the tests
        // are counted from it.
        writeFile(root_ / "stat", "cpu  1 2 3 4\nintr 5\nbtime 1700000000\nprocesses 42\n");
    }
    ~FixtureProc() { std::filesystem::remove_all(root_); }

    static void writeFile(const std::filesystem::path& path, const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }

    // A stat line as the kernel writes it, with the fields this reader uses filled in.
    static std::string statLine(pid_t pid, const std::string& comm, const std::string& parent,
                                const std::string& tty, const std::string& startTicks) {
        // The list begins after the name, at the state, which proc(5) numbers as field 3. An index
        // here is therefore three less than the field number: 1 is field 4, the parent; 4 is field
        // 7, the terminal; 19 is field 22, the start time.
        std::vector<std::string> fields(49, "0");
        fields[0] = "S";
        fields[1] = parent;
        fields[4] = tty;
        fields[19] = startTicks;
        return fmt::format("{} ({}) {}\n", pid, comm, fmt::join(fields, " "));
    }

    // May be called again for the same pid: the folder is kept and its stat file replaced, which
    // the loops below rely on. The returned folder is where a test adds cmdline and exe.
    std::filesystem::path addProcess(pid_t pid, const std::string& stat) {
        std::filesystem::path directory = root_ / std::to_string(pid);
        std::filesystem::create_directory(directory);
        writeFile(directory / "stat", stat);
        return directory;
    }

    // `ticks` is the number of clock ticks per second used to turn start ticks into time.
    ProcFilesystem proc(long ticks = 100) const { return {root_, ticks}; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

TEST(ProcessInfo, ReadsEveryFactFromFixtureFiles) {
    FixtureProc fixture;
    // The name holds brackets and a space, so a reader has to end it at the last closing bracket
    // of the line. Splitting at spaces or at the first ")" would shift the fields after it.
    std::filesystem::path directory =
        fixture.addProcess(4242, FixtureProc::statLine(4242, "a) (b c)", "17", "34819", "1001"));
    // The length is given because a plain literal would end at its first NUL: 4 bytes for "one",
    // 10 for "two words" and 1 for an empty third argument make 15.
    FixtureProc::writeFile(directory / "cmdline", std::string("one\0two words\0\0", 15));
    std::filesystem::create_symlink("/opt/tool (deleted)", directory / "exe");

    ProcessFacts expected;
    expected.pid = 4242;
    expected.parentPid = 17;
    // 1001 / 250 is 4.004 s, added to the boot time of 1,700,000,000 s.
    expected.startMicros = 1'700'000'004'004'000;  // 1001 ticks at 250 per second
    expected.terminal = "/dev/pts/3";
    expected.name = "a) (b c)";
    expected.executablePath = "/opt/tool (deleted)";
    expected.arguments = {"one", "two words", ""};
    EXPECT_EQ(processInfo(4242, fixture.proc(250)), expected);
}

TEST(ProcessInfo, AWalkReadsTheBootTimeOnceAndCommandLinesOnlyWhenAsked) {
    FixtureProc fixture;
    std::filesystem::path directory = fixture.addProcess(5, FixtureProc::statLine(5, "sh", "1", "0", "200"));
    FixtureProc::writeFile(directory / "cmdline", std::string("sh\0-c\0", 6));
    // This copy has the boot time filled in, so look-ups through it no longer need the top-level
    // stat file. That is what the rewritten file below proves.
    const ProcFilesystem known = fixture.proc().withBootTime();
    EXPECT_EQ(known.bootSeconds, 1'700'000'000);

    // Takes the btime line away. From here a look-up without a known boot time fails, while
    // `known` still gives 200 ticks / 100 = 2 s after boot.
    FixtureProc::writeFile(fixture.root() / "stat", "cpu 1 2 3\nprocesses 1\n");
    EXPECT_EQ(processInfo(5, fixture.proc()), std::nullopt) << "every look-up reads the boot time";
    std::optional<ProcessFacts> facts = processInfo(5, known, ReadArguments::no);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->startMicros, 1'700'000'002'000'000);
    // cmdline does exist in the fixture, so an empty list shows that it was skipped as asked; the
    // look-up after this one reads it.
    EXPECT_TRUE(facts->arguments.empty());
    facts = processInfo(5, known);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->arguments, (std::vector<std::string>{"sh", "-c"}));
    EXPECT_EQ(fixture.proc().withBootTime().bootSeconds, std::nullopt)
        << "an unreadable boot time stays unknown";
}

// The system's look-ups take the boot time from the clocks, and it is the kernel's own btime, so
// a start time they give is the one a reader of /proc/stat gives: a hook and the application
// still name one process alike.
TEST(ProcessInfo, TheSystemsBootTimeFromTheClocksIsTheKernelsBtime) {
    const ProcFilesystem system = ProcFilesystem::system();
    ProcFilesystem fromStat = system;
    // The two values differ in this switch alone, so any difference in the results comes from
    // where the boot time was taken.
    fromStat.bootTimeFromClocks = false;
    const std::optional<std::int64_t> clocks = system.withBootTime().bootSeconds;
    ASSERT_TRUE(clocks.has_value());
    EXPECT_EQ(clocks, fromStat.withBootTime().bootSeconds);
    EXPECT_EQ(processInfo(::getpid()), processInfo(::getpid(), fromStat));
}

TEST(ProcessInfo, StartTimeIsExactToTheMicrosecond) {
    FixtureProc fixture;
    struct StartCase {
        std::string ticks;
        long perSecond;
        std::int64_t micros;
    };
    // Seven ticks at 3 per second are 2.333... s, and the fraction is cut off at whole
    // microseconds. In the last case, multiplying the ticks by a million before dividing would
    // pass 64 bits, although the result itself fits, so whole seconds and the remainder have to be
    // handled apart.
    const std::vector<StartCase> cases = {
        {"0", 100, 1'700'000'000'000'000},
        {"7", 3, 1'700'000'002'333'333},
        {"12345", 100, 1'700'000'123'450'000},
        // A century of uptime at a million ticks a second still fits.
        {"3155760000000000", 1'000'000, 1'700'000'000'000'000 + 3'155'760'000'000'000},
    };
    for (const StartCase& test : cases) {
        SCOPED_TRACE(test.ticks);
        fixture.addProcess(10, FixtureProc::statLine(10, "x", "1", "0", test.ticks));
        std::optional<ProcessFacts> facts = processInfo(10, fixture.proc(test.perSecond));
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->startMicros, test.micros);
        // The stat line gives terminal 0, and the fixture has neither an exe link nor a cmdline.
        // Missing extras leave their fields empty and don't fail the look-up.
        EXPECT_EQ(facts->terminal, std::nullopt);
        EXPECT_EQ(facts->executablePath, std::nullopt);
        EXPECT_TRUE(facts->arguments.empty());
    }
}

TEST(ProcessInfo, UnreadableOrMalformedStatGivesNothing) {
    FixtureProc fixture;
    // The last two cases fail at different points: 99999999999999999999 doesn't fit in 64 bits at
    // all, while 9223372036854775807 is the largest signed 64-bit value and overflows once it is
    // turned into microseconds.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"no parentheses", "7 x S 1 1 1 0"},
        {"closing before opening", "7 )x( S 1"},
        {"too few fields", "7 (x) S 1 1 1 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1"},
        {"parent not a number", FixtureProc::statLine(7, "x", "one", "0", "5")},
        {"start not a number", FixtureProc::statLine(7, "x", "1", "0", "-5")},
        {"start overflows", FixtureProc::statLine(7, "x", "1", "0", "99999999999999999999")},
        {"microseconds overflow", FixtureProc::statLine(7, "x", "1", "0", "9223372036854775807")},
    };
    for (const auto& [name, stat] : cases) {
        SCOPED_TRACE(name);
        fixture.addProcess(7, stat);
        // One tick per second makes the tick count equal to seconds, so the largest count isn't
        // divided down before the conversion.
        EXPECT_EQ(processInfo(7, fixture.proc(1)), std::nullopt);
    }
    // Pid 8 has no folder in the fixture, and 0 and -1 can't name a process.
    EXPECT_EQ(processInfo(8, fixture.proc()), std::nullopt);
    EXPECT_EQ(processInfo(0, fixture.proc()), std::nullopt);
    EXPECT_EQ(processInfo(-1, fixture.proc()), std::nullopt);

    fixture.addProcess(9, FixtureProc::statLine(9, "x", "1", "0", "5"));
    // First shows that the process can be read, so the failure after the rewrite is due to the
    // missing btime line alone.
    ASSERT_TRUE(processInfo(9, fixture.proc()).has_value());
    FixtureProc::writeFile(fixture.root() / "stat", "cpu 1 2 3\nprocesses 1\n");
    EXPECT_EQ(processInfo(9, fixture.proc()), std::nullopt) << "no boot time";
}

TEST(ProcessInfo, DecodesTerminalDeviceNumbers) {
    // Packs a device number as the kernel does in stat: the low 8 bits of the minor, then the
    // major from bit 8, then the rest of the minor from bit 20. For 136 and 300 (0x12c) that is
    // 0x2c | 0x8800 | 0x100000 = 0x10882c.
    auto encode = [](std::uint32_t major, std::uint32_t minor) {
        return (minor & 0xff) | (major << 8) | ((minor & ~0xffU) << 12);
    };
    // Majors 136 to 143 belong to pseudo-terminals and continue one another in steps of 256, so
    // major 137 with minor 5 is 256 + 5 = 261, and 144 is just past the range. Number 34819 is 136
    // * 256 + 3. Under major 4, minors up to 63 are virtual consoles.
    const std::vector<std::pair<std::uint32_t, std::optional<std::string>>> cases = {
        {0, std::nullopt},
        {34819, "/dev/pts/3"},
        {encode(136, 300), "/dev/pts/300"},
        {encode(136, 70000), "/dev/pts/70000"},
        {encode(137, 5), "/dev/pts/261"},
        {encode(4, 1), "/dev/tty1"},
        {encode(4, 63), "/dev/tty63"},
        {encode(4, 64), std::nullopt},  // a serial line
        {encode(5, 0), std::nullopt},   // /dev/tty is never a controlling terminal's own number
        {encode(144, 0), std::nullopt},
    };
    for (const auto& [number, path] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(terminalPath(number), path);
    }
}

std::int64_t clockMicros(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

TEST(ProcessInfo, DescribesThisProcessTheSameWayEveryTime) {
    std::int64_t now = clockMicros(CLOCK_REALTIME);
    // Wall clock minus time since boot is the moment of boot, worked out here without /proc.
    std::int64_t bootedAt = now - clockMicros(CLOCK_BOOTTIME);
    std::optional<ProcessFacts> facts = processInfo(::getpid());
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->pid, ::getpid());
    EXPECT_EQ(facts->parentPid, ::getppid());
    // The boot time in /proc/stat is whole seconds, so allow for its rounding.
    EXPECT_GT(facts->startMicros, bootedAt - 2'000'000);
    EXPECT_LE(facts->startMicros, now);
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(facts->executablePath, executable.string());
    // The kernel keeps at most 15 characters of a process name, so a longer file name is cut to
    // match.
    EXPECT_EQ(facts->name, executable.filename().string().substr(0, 15));
    ASSERT_FALSE(facts->arguments.empty());
    EXPECT_EQ(processInfo(::getpid()), facts);
}

TEST(ProcessInfo, DescribesAChildItStarted) {
    std::optional<ProcessFacts> self = processInfo(::getpid());
    ASSERT_TRUE(self.has_value());
    ProcessOptions options;
    options.arguments = {"/bin/sleep", "60"};
    Process child = Process::start(options);

    // Until a new child has executed its program, /proc can still describe it with the parent's
    // name and arguments, so the facts are taken through this helper and not straight after the
    // start.
    const std::optional<ProcessFacts> facts = testing::factsOnceExecuted(child.pid());
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->parentPid, ::getpid());
    EXPECT_EQ(facts->name, "sleep");
    // /bin is itself a link on many systems, and the exe link names the resolved file.
    EXPECT_EQ(facts->executablePath, std::filesystem::canonical("/bin/sleep").string());
    EXPECT_EQ(facts->arguments, options.arguments);
    // Start times count in whole ticks, so a child started within the same tick as this process
    // would have an equal one.
    EXPECT_GE(facts->startMicros, self->startMicros);
    EXPECT_EQ(facts->terminal, self->terminal) << "a new process group keeps the session's terminal";
    EXPECT_EQ(processInfo(child.pid()), facts);

    // The sleep would otherwise hold up the wait below for its full 60 s.
    child.kill();
    EXPECT_EQ(child.wait().status, ExitStatus::signaled(SIGKILL));
}

}  // namespace
}  // namespace glim::sys
