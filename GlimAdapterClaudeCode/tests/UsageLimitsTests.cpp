/*
 * Checks how the cached usage section of a Claude state file becomes a usage snapshot, first as
 * decoding of JSON text or structs, then as reading from disk. The decoding tests hand a fixture
 * or an inline fragment to ClaudeState and compare either whole limits or just their identifiers
 * and labels. The reader tests put something at one path in a temporary directory and ask
 * ClaudeUsageReader for it. Some keep a single reader across several changes to the file, because
 * what it remembers between calls is under test, so the order of their steps matters.
 */
#include "GlimAdapterClaudeCode/Files/ClaudeState.hpp"
#include "GlimAdapterClaudeCode/Files/ClaudeUsageReader.hpp"
#include "GlimAdapterClaudeCode/tests/ClaudeFixtures.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

namespace glim::claude {
namespace {

using testing::fixturePath;
using testing::fixtureText;

// The argument is spliced in unescaped, so it must be a complete JSON value of its own. The fetch
// time is fixed and valid, which leaves the utilisation as the only thing that can decide the
// outcome.
std::string withUtilisation(const std::string& utilisation) {
    return R"({"cachedUsageUtilization":{"fetchedAtMs":1700000000000,"utilization":)" + utilisation + "}}";
}

// An absent snapshot gives an empty vector, so a comparison with a non-empty expectation fails
// cleanly instead of dereferencing nothing.
std::vector<std::pair<std::string, std::string>> idsAndLabels(const std::optional<UsageSnapshot>& snapshot) {
    std::vector<std::pair<std::string, std::string>> result;
    if (snapshot)
        for (const UsageLimit& limit : snapshot->limits) result.emplace_back(limit.id, limit.label);
    return result;
}

TEST(ClaudeUsageLimits, ReadsTheReportedListOfARealStateFile) {
    const std::optional<UsageSnapshot> snapshot =
        ClaudeState::usageLimits(fixtureText("claude-state-limits.json"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->harness, HarnessID{"claude-code"});
    // The file counts milliseconds: 1700000000000 / 1000 gives 1700000000 seconds.
    EXPECT_EQ(snapshot->updatedAt, Date::fromUnixSeconds(1700000000));
    // An identifier is the kind, the scope if there is one, and the zero-based position in the
    // reported list, so the third entry, scoped to Opus, becomes weekly_scoped:Opus:2.
    const std::vector<UsageLimit> expected = {
        {"session:0", "5h", 12.5, ISO8601::parse("2026-03-01T14:00:00Z")},
        {"weekly_all:1", "Week", 40, ISO8601::parse("2026-03-06T09:00:00Z")},
        {"weekly_scoped:Opus:2", "Opus week", 61.25, ISO8601::parse("2026-03-06T09:00:00Z")},
        // A reset time that does not parse leaves the limit without one.
        {"weekly_extra_usage:3", "Weekly Extra Usage", 3, std::nullopt},
    };
    EXPECT_EQ(snapshot->limits, expected);
}

TEST(ClaudeUsageLimits, FallsBackToTheOlderPairOnlyForAnEmptyList) {
    const std::optional<UsageSnapshot> snapshot =
        ClaudeState::usageLimits(fixtureText("claude-state-legacy.json"));
    ASSERT_TRUE(snapshot);
    const std::vector<UsageLimit> expected = {
        {"five_hour", "5h", 12, ISO8601::parse("2026-03-01T14:00:00Z")},
        {"seven_day", "Week", 40, ISO8601::parse("2026-03-06T09:00:00Z")},
    };
    // The older pair has fixed identifiers without a position, unlike entries of the reported
    // list.
    EXPECT_EQ(snapshot->limits, expected);
    // Fractions of a second survive the division.
    EXPECT_NEAR(snapshot->updatedAt.unixSeconds(), 1700000000.1235, 1e-6);

    // One usable entry in the list is enough to hide both older fields, even though they are well
    // formed here.
    EXPECT_EQ(
        idsAndLabels(ClaudeState::usageLimits(withUtilisation(
            R"({"limits":[{"kind":"weekly_all","percent":1}],"five_hour":{"utilization":1},"seven_day":{"utilization":2}})"))),
        (std::vector<std::pair<std::string, std::string>>{{"weekly_all:0", "Week"}}));
    // One half of the older pair suffices, a null reset time counts as absent, and a negative
    // utilisation does not drop the limit.
    EXPECT_EQ(idsAndLabels(ClaudeState::usageLimits(
                  withUtilisation(R"({"seven_day":{"utilization":-5,"resets_at":null}})"))),
              (std::vector<std::pair<std::string, std::string>>{{"seven_day", "Week"}}));
}

TEST(ClaudeUsageLimits, LabelsAndIdentifiersFollowKindAndScope) {
    struct Case {
        const char* limit;
        const char* id;
        const char* label;
    };
    // The model's display name wins over the surface, and an empty model falls through to it. With
    // neither, the identifier loses its middle part and the label becomes "Scoped week". Kinds are
    // matched with regard to case: "session" is labelled "5h" even with a scope, while "Session"
    // is an unknown kind whose words are merely capitalised.
    const Case cases[] = {
        {R"({"kind":"weekly_scoped","percent":1,"scope":{"model":{"display_name":"Sonnet"},"surface":"web"}})",
         "weekly_scoped:Sonnet:0", "Sonnet week"},
        {R"({"kind":"weekly_scoped","percent":1,"scope":{"model":{},"surface":"web"}})",
         "weekly_scoped:web:0", "web week"},
        {R"({"kind":"weekly_scoped","percent":1,"scope":{}})", "weekly_scoped:0", "Scoped week"},
        {R"({"kind":"weekly_scoped","percent":1})", "weekly_scoped:0", "Scoped week"},
        {R"({"kind":"session","percent":1,"scope":{"surface":"cli"}})", "session:cli:0", "5h"},
        {R"({"kind":"MONTHLY_team_CAP","percent":1})", "MONTHLY_team_CAP:0", "Monthly Team Cap"},
        {R"({"kind":"Session","percent":1})", "Session:0", "Session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(idsAndLabels(ClaudeState::usageLimits(
                      withUtilisation(std::string(R"({"limits":[)") + c.limit + "]}"))),
                  (std::vector<std::pair<std::string, std::string>>{{c.id, c.label}}));
    }
}

TEST(ClaudeUsageLimits, ShapesThatGiveNoSnapshot) {
    // The fetch time and the utilisation are both required, and at least one limit must come out
    // of them. A member of the wrong type is not treated as missing: a numeric resets_at or an
    // array as scope costs the whole snapshot, although the percentage beside it is good.
    const char* documents[] = {
        "",
        "[]",
        R"({"numStartups":3})",
        R"({"cachedUsageUtilization":null})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1}})",
        R"({"cachedUsageUtilization":{"utilization":{"five_hour":{"utilization":1}}}})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":"1","utilization":{"five_hour":{"utilization":1}}}})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1,"utilization":{}}})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1,"utilization":{"limits":[]}}})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1,"utilization":{"limits":[{"percent":1}]}}})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1,"utilization":{"limits":[{"kind":"session"}]}}})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1,"utilization":{"limits":[{"kind":"session","percent":"9"}]}}})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1,"utilization":{"five_hour":{"utilization":1,"resets_at":5}}}})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1,"utilization":{"limits":"none"}}})",
        R"({"cachedUsageUtilization":{"fetchedAtMs":1,"utilization":{"limits":[{"kind":"session","percent":1,"scope":[]}]}}})",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        EXPECT_FALSE(ClaudeState::usageLimits(document));
    }
    EXPECT_FALSE(ClaudeState::usageLimits(fixtureText("claude-state-mistyped.json")));
    EXPECT_FALSE(ClaudeState::usageLimits(fixtureText("claude-state-truncated.json")));
}

TEST(ClaudeUsageLimits, ANonFinitePercentDropsThatLimitAloneAndKeepsThePositions) {
    // JSON has no notation for infinity or NaN, so these values are put into the struct directly
    // instead of going through the parser.
    for (const double percent :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE((ClaudeReportedLimit{.kind = "session", .percent = percent}.usageLimit(0)));

    // The infinite entry at position 0 is dropped, yet the next one keeps position 1 and comes out
    // as weekly_all:1. Numbering after the filtering would give weekly_all:0 and make identifiers
    // shift between readings.
    ClaudeState state{.cachedUsageUtilization = ClaudeCachedUsage{
                          .fetchedAtMs = 0,
                          .utilization = ClaudeUtilisation{
                              .fiveHour = ClaudeLegacyLimit{.utilization = 5},
                              .limits = std::vector<ClaudeReportedLimit>{
                                  {.kind = "session", .percent = std::numeric_limits<double>::infinity()},
                                  {.kind = "weekly_all", .percent = 7}}}}};
    EXPECT_EQ(idsAndLabels(state.snapshot()),
              (std::vector<std::pair<std::string, std::string>>{{"weekly_all:1", "Week"}}));
    // Every element dropped: the older pair is still not consulted.
    state.cachedUsageUtilization->utilization->limits->pop_back();
    EXPECT_FALSE(state.snapshot());
}

// Each test gets its own directory with no state file in it yet. The path is built from the
// directory, so the directory must stay declared first.
class ClaudeUsageReaderTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory directory{"glim-claude-usage"};
    std::string path = directory.path(".claude.json");
};

TEST_F(ClaudeUsageReaderTest, ReadsTheFileAndKeepsTheResultWhileItIsUnchanged) {
    ClaudeUsageReader reader(path);
    // A missing file gives nothing, and the same reader must still pick the file up once it
    // appears.
    EXPECT_FALSE(reader.read());

    std::filesystem::copy_file(fixturePath("claude-state-limits.json"), path);
    const std::optional<UsageSnapshot> first = reader.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->limits.size(), 4u);

    // Rewritten in place with the same size and modification time: taken as unchanged.
    struct stat before {};
    // The times have to be taken before the rewrite, which would otherwise replace them.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string same = fixtureText("claude-state-limits.json");
    // Both numbers are four characters long, so the file size stays the same while the content
    // differs.
    same.replace(same.find("12.5"), 4, "99.0");
    directory.write(".claude.json", same);
    // utimensat expects the access time first and the modification time second.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // Equality with the first result means the old 12.5 is still reported, so the file was not
    // decoded again.
    EXPECT_EQ(reader.read(), first);

    // Replaced by a new file, as an atomic writer does: read again.
    directory.write("next", same);
    ASSERT_EQ(::rename(directory.path("next").c_str(), path.c_str()), 0);
    const std::optional<UsageSnapshot> second = reader.read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->limits.front().usedPercent, 99.0);
}

TEST_F(ClaudeUsageReaderTest, AFailedDecodeIsNotRemembered) {
    ClaudeUsageReader reader(path);
    directory.write(".claude.json", fixtureText("claude-state-truncated.json"));
    EXPECT_FALSE(reader.read());
    // The truncated file still occupies the path, and copy_file reports an error for an existing
    // target unless told to overwrite. The same reader then has to succeed, which it could not if
    // the failure had been kept.
    std::filesystem::copy_file(fixturePath("claude-state-limits.json"), path,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(reader.read());
}

TEST_F(ClaudeUsageReaderTest, RefusesWhatIsNotAModestRegularFile) {
    // Opening a FIFO for reading normally blocks until a writer arrives, and none does here, so a
    // reader that opened it plainly would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(ClaudeUsageReader(path).read());
    // The path must be free before the next kind of entry is created. Each check also uses a new
    // reader, so no earlier answer can stand in for a refusal.
    ASSERT_EQ(::unlink(path.c_str()), 0);

    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_FALSE(ClaudeUsageReader(path).read());
    ASSERT_EQ(::rmdir(path.c_str()), 0);

    // Over the cap: a valid document padded with white space past 64 MiB.
    std::string huge = fixtureText("claude-state-limits.json");
    // The padding alone equals the cap, so the document's own length takes the file over it. White
    // space after a JSON value is legal, which leaves the size as the only ground for refusal.
    huge.append(ClaudeUsageReader::maximumFileSize, ' ');
    directory.write(".claude.json", huge);
    EXPECT_FALSE(ClaudeUsageReader(path).read());
}

TEST_F(ClaudeUsageReaderTest, FollowsALinkToTheStateFile) {
    std::filesystem::copy_file(fixturePath("claude-state-limits.json"), directory.path("stored.json"));
    // The refusal of special files applies to what the link leads to, not to the link itself.
    std::filesystem::create_symlink(directory.path("stored.json"), path);
    EXPECT_TRUE(ClaudeUsageReader(path).read());
}

TEST_F(ClaudeUsageReaderTest, AnUnreadableFileGivesNothing) {
    const glim::testing::PermissionsEnforced enforced;
    std::filesystem::copy_file(fixturePath("claude-state-limits.json"), path);
    // Mode 0 stops the owner from opening the file, but not a process running as root, which
    // bypasses permission bits.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_FALSE(ClaudeUsageReader(path).read());
}

}  // namespace
}  // namespace glim::claude
