/*
 * Checks the pure text functions for activities through tables of input and expected output:
 * commands shortened against a folder, the first line of a text, and three ways to write a
 * duration. No widget or Qt application is involved. Command cases run through `expectShortened`,
 * which prints the failing command; duration cases share one table, so that the differences
 * between the three forms stand side by side.
 */
#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/ActivityText/FirstLine.hpp"
#include "Tinyquarter/ActivityText/ShortenedCommand.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

// Both optionals are dereferenced unchecked, so `path` must be one that converts and parses.
sys::Url fileUrl(const std::string& path) {
    return *sys::parseUrl(*sys::fileURL(path));
}

// `place` is the folder reported beside the text; it is empty where the command has no leading
// `cd`, where that `cd` is kept, or where it leads to the working directory or the root.
struct CommandCase {
    std::string command;
    std::string text;
    std::optional<std::string> place;
};

void expectShortened(const std::vector<CommandCase>& cases, const sys::Url& workingDirectory,
                     const std::optional<sys::Url>& root) {
    for (const CommandCase& c : cases) {
        EXPECT_EQ(shortenedCommand(c.command, workingDirectory, root), (ShortenedCommand{c.text, c.place}))
            << c.command;
    }
}

// Places are relative to the root, not to the working directory: from `/work/app/server`, a `cd
// /work/app/src/app` reports `src/app`. The `cd` stays when its target is outside the root or
// relative, or when no command follows it. `/work/apple` shares the letters of the root but is
// another folder.
TEST(ShortenedCommand, DropsAChangeIntoTheSessionFolderAndReportsSubfolders) {
    expectShortened(
        {
            {"cd /work/app && make test", "make test", std::nullopt},
            {"cd /work/app/server; ls", "ls", std::nullopt},
            {"  cd \"/work/app/server\"  &&  npm test", "npm test", std::nullopt},
            {"cd '/work/app/docs site' && ls -la", "ls -la", "docs site"},
            {"cd /work/app/src/app && make", "make", "src/app"},
            {"cd /work/app/../app && ls", "ls", std::nullopt},
            {"cd /tmp && ls", "cd /tmp && ls", std::nullopt},
            {"cd src && make", "cd src && make", std::nullopt},
            {"cd /work/app && ", "cd /work/app && ", std::nullopt},
            {"cd /work/apple && ls", "cd /work/apple && ls", std::nullopt},
            {"git -C /work/app status", "git -C /work/app status", std::nullopt},
        },
        fileUrl("/work/app/server"), fileUrl("/work/app"));
}

// A match counts only at the start of a path, such as after a space, quote, `=`, `:`, `>`, `;` or
// `(`; inside `/mnt/work/app/x` the same letters stay. In the last case the dropped `cd` reports
// `src`, yet the argument remains relative to the root, as `src/tmp`.
TEST(ShortenedCommand, WritesPathsInsideTheFolderRelativeOnlyWhereAPathBegins) {
    expectShortened(
        {
            {"cat /work/app/src/main.c", "cat src/main.c", std::nullopt},
            {"/work/app/bin/run --verbose", "bin/run --verbose", std::nullopt},
            {"cat /work/apple/x", "cat /work/apple/x", std::nullopt},
            {"ls /mnt/work/app/x", "ls /mnt/work/app/x", std::nullopt},
            {"cp /srv/work/app/a /work/app/b", "cp /srv/work/app/a b", std::nullopt},
            {"grep -r --include=/work/app/a.h x", "grep -r --include=a.h x", std::nullopt},
            {"FILE=/work/app/a.txt make", "FILE=a.txt make", std::nullopt},
            {"PATH=$PATH:/work/app/bin tool", "PATH=$PATH:bin tool", std::nullopt},
            {"diff \"/work/app/a b\" '/work/app/c'", "diff \"a b\" 'c'", std::nullopt},
            {"echo $(ls /work/app/src)", "echo $(ls src)", std::nullopt},
            {"make>/work/app/log 2>&1|tee;/work/app/x", "make>log 2>&1|tee;x", std::nullopt},
            {"cd /work/app/src && rm /work/app/src/tmp", "rm src/tmp", "src"},
        },
        fileUrl("/work/app"), fileUrl("/work/app"));
}

// Cutting the prefix from `rm -rf /proj/app/` would leave no argument, so `./` takes its place.
// The cases put a different end after the slash: end of text, space, quotes, bracket, `&` and tab.
// Where a name follows, as in `src/`, plain removal is enough.
TEST(ShortenedCommand, TheFolderItselfReadsAsTheCurrentFolderNotAsNothing) {
    expectShortened(
        {
            {"rm -rf /proj/app/", "rm -rf ./", std::nullopt},
            {"cp a /proj/app/ && ls", "cp a ./ && ls", std::nullopt},
            {"ls '/proj/app/'", "ls './'", std::nullopt},
            {"ls \"/proj/app/\";pwd", "ls \"./\";pwd", std::nullopt},
            {"(cd /proj/app/)|cat", "(cd ./)|cat", std::nullopt},
            {"ls /proj/app/&", "ls ./&", std::nullopt},
            {"ls /proj/app/src/", "ls src/", std::nullopt},
            {"ls /proj/app/\tx", "ls ./\tx", std::nullopt},
        },
        fileUrl("/proj/app"), std::nullopt);
}

// With `/` as the folder, stripping would turn `/etc/hosts` into `etc/hosts`, so paths stay whole,
// while a leading `cd /` is still dropped.
TEST(ShortenedCommand, UsesTheWorkingDirectoryWithoutARootAndNeverStripsTheRoot) {
    expectShortened({{"cd /home/u/proj && cat /home/u/proj/README", "cat README", std::nullopt}},
                    fileUrl("/home/u/proj"), std::nullopt);
    expectShortened({{"cat /etc/hosts", "cat /etc/hosts", std::nullopt}, {"cd / && ls", "ls", std::nullopt}},
                    fileUrl("/"), std::nullopt);
}

TEST(FirstLine, PicksTheFirstLineWithContent) {
    EXPECT_EQ(firstLine("\n\n   \n  fix the build \nsecond"), "fix the build");
    // With no content on any line the input comes back untouched, not trimmed to nothing.
    EXPECT_EQ(firstLine("   "), "   ");
    EXPECT_EQ(firstLine(""), "");
    EXPECT_EQ(firstLine("\t only\t"), "only");
}

TEST(DurationText, WritesEachFormAtItsBoundaries) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        std::string compact;
        std::string wait;
        std::string elapsed;
    };
    // The compact form rounds and the other two cut off: 59.5 gives `1m 0s` against `59s`. Elapsed
    // keeps the largest unit only. Two years are 17520 hours, but the wait form stops at 8760.
    // Negative and non-finite values read `0s` in all three.
    const std::vector<Case> cases = {
        {0, "0s", "0s", "0s"},
        {-3, "0s", "0s", "0s"},
        {59.5, "1m 0s", "59s", "59s"},
        {59.9, "1m 0s", "59s", "59s"},
        {60, "1m 0s", "1m 0s", "1m"},
        {125, "2m 5s", "2m 5s", "2m"},
        {3599.4, "59m 59s", "59m 59s", "59m"},
        {3600, "1h 0m", "1h 0m", "1h"},
        {3660, "1h 1m", "1h 1m", "1h"},
        {7300, "2h 1m", "2h 1m", "2h"},
        {2 * 31'536'000.0, "17520h 0m", "8760h 0m", "17520h"},
        {nan, "0s", "0s", "0s"},
        {infinity, "0s", "0s", "0s"},
        {-infinity, "0s", "0s", "0s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compactDurationText(c.seconds), c.compact) << c.seconds;
        EXPECT_EQ(waitDurationText(c.seconds), c.wait) << c.seconds;
        EXPECT_EQ(elapsedText(Date{100}, Date{100}.advanced(c.seconds)), c.elapsed) << c.seconds;
    }
    // The result equals 1e15 seconds, 277777777777 hours and 46 minutes, so huge values are held
    // at a limit.
    EXPECT_EQ(compactDurationText(1e300), "277777777777h 46m");
}

// A wait shown by `compactDurationText` is woken exactly when its text next changes: not a moment
// before, and with nothing to wait for where it never changes.
TEST(DurationText, TheCompactWaitChangesWhenItSaysItWill) {
    // The inputs lie on both sides of the rounding points: 59.4 still reads `59s` and changes at
    // 59.5, while 59.6 already reads `1m 0s` and changes at 60.5.
    for (const double seconds : {-3.0, 0.0, 0.2, 0.5, 59.4, 59.6, 61.0, 3599.4, 3599.5, 3659.4, 7300.0}) {
        const std::optional<double> after = compactDurationTextChangesAfter(seconds);
        ASSERT_TRUE(after) << seconds;
        EXPECT_GT(*after, 0) << seconds;
        // One microsecond before the promised moment the text must be the same, and one after it
        // must differ.
        EXPECT_EQ(compactDurationText(seconds + *after - 1e-6), compactDurationText(seconds)) << seconds;
        EXPECT_NE(compactDurationText(seconds + *after + 1e-6), compactDurationText(seconds)) << seconds;
    }
    // `1h 0m` holds until 3659.5, where rounding reaches 3660; from 3600 that is 59.5 seconds.
    EXPECT_DOUBLE_EQ(*compactDurationTextChangesAfter(3600), 59.5) << "past an hour, a minute at a time";
    for (const double never :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_FALSE(compactDurationTextChangesAfter(never)) << never;
}

}  // namespace
}  // namespace glim::app
