/*
 * Drives a registry reader and a sweep that together decide which sessions have ended. The
 * registry turns a folder of JSON rows into a Listing of two sets, ids with a live process and ids
 * with dead ones alone, or into no listing when it finds no usable row. The sweep compares
 * successive listings with a set of root sessions and returns those to end, keeping miss counts
 * and the once-listed roots between calls. Sweep tests build listings by hand, and the last test
 * feeds it real registry reads. Liveness is a predicate on the pid, so the rows need no real
 * processes.
 */
#include "GlimAdapterClaudeCode/Files/LiveSessionRegistry.hpp"
#include "GlimAdapterClaudeCode/Files/LiveSessionSweep.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace glim::claude {
namespace {

using Listing = LiveSessionRegistry::Listing;

// A row as Claude Code writes it, with the keys this reader ignores.
std::string row(long pid, const std::string& session) {
    // Doubled braces are fmt's escape for literal ones. The session goes in without JSON escaping,
    // so it must hold no quote or backslash.
    return fmt::format(
        R"({{"pid":{},"sessionId":"{}","cwd":"/home/dev/shop","startedAt":1772357400000,"kind":"interactive","entrypoint":"cli"}})",
        pid, session);
}

// Live processes are the even identifiers in these tests.
bool evenIsAlive(pid_t pid) {
    // Zero and -4 pass as well, so the rows with those pids below must be refused by the reader
    // itself, not by this predicate.
    return pid % 2 == 0;
}

class LiveSessionRegistryTest : public ::testing::Test {
protected:
    // Must stay above registry: members are initialised in declaration order, and registry takes
    // this folder's path.
    glim::testing::TemporaryDirectory directory{"glim-claude-sessions"};
    LiveSessionRegistry registry{directory.path()};
};

TEST_F(LiveSessionRegistryTest, SortsRowsIntoLiveAndDead) {
    directory.write("100.json", row(100, "alpha"));
    directory.write("101.json", row(101, "beta"));
    // One live row makes a session live.
    directory.write("102.json", row(102, "gamma"));
    directory.write("103.json", row(103, "gamma"));
    // A leading dot does not exclude a row: 104 is even, so "hidden" is expected among the live
    // sessions.
    directory.write(".hidden.json", row(104, "hidden"));
    EXPECT_EQ(registry.read(evenIsAlive), (Listing{{"alpha", "gamma", "hidden"}, {"beta"}}));
}

TEST_F(LiveSessionRegistryTest, SkipsFilesThatAreNotUsableRows) {
    directory.write("a.json", row(0, "zero"));
    directory.write("b.json", row(-4, "negative"));
    directory.write("c.json", row(6, ""));
    directory.write("d.JSON", row(8, "capitals"));
    directory.write("e.json.tmp", row(10, "temporary"));
    directory.write("f.json", R"({"pid":"12","sessionId":"mistyped"})");
    directory.write("g.json", R"({"pid":14})");
    // 4294967298 is 2^32 + 2. Narrowed to a 32-bit pid_t it would become 2, an even and so live
    // pid; the row has to be dropped instead.
    directory.write("h.json", R"({"pid":4294967298,"sessionId":"wide"})");
    directory.write("i.json", R"({"pid":16,"sessionId":"cut)");
    directory.write("j.json", "[]");
    // Opening a FIFO for reading blocks until a writer appears, so a reader that opened every
    // matching name plainly would hang here.
    ASSERT_EQ(::mkfifo(directory.path("k.json").c_str(), 0600), 0);
    std::filesystem::create_directory(directory.path("l.json"));
    EXPECT_EQ(registry.read(evenIsAlive), std::nullopt);

    directory.write("m.json", row(18, "usable"));
    EXPECT_EQ(registry.read(evenIsAlive), (Listing{{"usable"}, {}}));
}

TEST_F(LiveSessionRegistryTest, AMissingOrEmptyFolderGivesNoListing) {
    EXPECT_EQ(registry.read(evenIsAlive), std::nullopt);
    EXPECT_EQ(LiveSessionRegistry{directory.path("missing")}.read(evenIsAlive), std::nullopt);
    directory.write("file", "x");
    EXPECT_EQ(LiveSessionRegistry{directory.path("file")}.read(evenIsAlive), std::nullopt);
}

TEST(LiveSessionSweep, EndsListedRootsAfterTwoMissesAndDeadOnesAtOnce) {
    LiveSessionSweep sweep;
    // "never" appears in none of the listings, so it must neither enter everListed nor be
    // returned.
    const std::set<std::string> roots = {"a", "b", "c", "never"};
    EXPECT_TRUE(sweep.update(roots, Listing{{"a", "b", "c"}, {}}).empty());
    EXPECT_EQ(sweep.everListed, (std::set<std::string>{"a", "b", "c"}));

    // b's row was deleted, c's process is gone: c ends now, b is counted once.
    EXPECT_EQ(sweep.update(roots, Listing{{"a"}, {"c"}}), (std::vector<std::string>{"c"}));
    EXPECT_EQ(sweep.misses, (std::map<std::string, int>{{"b", 1}}));

    // No listing: nothing ends and no count moves.
    EXPECT_TRUE(sweep.update(roots, std::nullopt).empty());
    EXPECT_EQ(sweep.misses, (std::map<std::string, int>{{"b", 1}}));

    // Listed again clears the count; two new consecutive misses are needed.
    EXPECT_TRUE(sweep.update(roots, Listing{{"a", "b"}, {}}).empty());
    EXPECT_TRUE(sweep.misses.empty());
    EXPECT_TRUE(sweep.update(roots, Listing{{"a"}, {}}).empty());
    // The previous update was b's first miss and this is its second in a row, so b ends and also
    // leaves everListed and misses.
    EXPECT_EQ(sweep.update(roots, Listing{{"a"}, {}}), (std::vector<std::string>{"b"}));
    EXPECT_EQ(sweep.everListed, (std::set<std::string>{"a"}));
    EXPECT_TRUE(sweep.misses.empty());
}

TEST(LiveSessionSweep, ReturnsSeveralEndedRootsInAscendingOrder) {
    LiveSessionSweep sweep;
    const std::set<std::string> roots = {"zeta", "alpha", "mid", "Beta"};
    EXPECT_TRUE(sweep.update(roots, Listing{{"zeta", "alpha"}, {}}).empty());
    // "mid" and "Beta" were never listed as live, yet a dead row ends them at once. The same call
    // is the first miss of alpha and zeta. Strings compare by bytes, so "Beta" sorts before "mid".
    EXPECT_TRUE(sweep.update(roots, Listing{{"other"}, {"mid", "Beta"}}) ==
                (std::vector<std::string>{"Beta", "mid"}));
    EXPECT_EQ(sweep.update(roots, Listing{{"other"}, {}}), (std::vector<std::string>{"alpha", "zeta"}));
}

TEST(LiveSessionSweep, ForgettingDropsAllStateOfASession) {
    LiveSessionSweep sweep;
    EXPECT_TRUE(sweep.update({"a"}, Listing{{"a"}, {}}).empty());
    EXPECT_TRUE(sweep.update({"a"}, Listing{{"x"}, {}}).empty());
    sweep.forget("a");
    EXPECT_EQ(sweep, LiveSessionSweep{});
    // Never listed since: its absence says nothing.
    EXPECT_TRUE(sweep.update({"a"}, Listing{{"x"}, {}}).empty());
    EXPECT_TRUE(sweep.update({"a"}, Listing{{"x"}, {}}).empty());
}

TEST_F(LiveSessionRegistryTest, ADeletedRowEndsItsSessionAtTheSecondSweepAfter) {
    LiveSessionSweep sweep;
    const std::set<std::string> roots = {"alpha", "beta"};
    directory.write("100.json", row(100, "alpha"));
    directory.write("102.json", row(102, "beta"));
    EXPECT_TRUE(sweep.update(roots, registry.read(evenIsAlive)).empty());
    // beta's row stays behind on purpose: with an empty folder the registry would give no listing,
    // and the sweep would count no miss for alpha.
    std::filesystem::remove(directory.path("100.json"));
    EXPECT_TRUE(sweep.update(roots, registry.read(evenIsAlive)).empty());
    EXPECT_EQ(sweep.update(roots, registry.read(evenIsAlive)), (std::vector<std::string>{"alpha"}));
}

}  // namespace
}  // namespace glim::claude
