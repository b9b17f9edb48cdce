/*
 * Checks how a flat list of approval rules becomes what a reader sees: filtered by a search text,
 * gathered by repository, sorted, titled and worded by last use. Tests of grouping make rules with
 * rule(), pass them to listing::groups() and compare the outcome through shown(), which cuts a
 * group down to its title and commands. Collator, date formatter, home folder and the moment noon
 * are fixed constants, so expected texts can be written as literals, in display order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Settings/Rules/ApprovalRuleListing.hpp"

namespace glim::app {
namespace {

using namespace std::chrono_literals;
namespace listing = ApprovalRuleListing;

// Numeric collation compares runs of digits by value, so "app2" sorts before "app10"; plain
// character order would put the 10 first.
const sys::Collator collator = sys::Collator::numeric("en");
const DayMonthFormatter britishDates("en_GB.UTF-8", TimeZone::named("UTC").value());
const std::string home = "/Users/me";
// 2026-03-15 12:00 UTC.
const Date noon = Date::fromUnixSeconds(1773576000);

// Two calls with the same arguments still give rules with different random ids, which the tests of
// stable order and of sameRules() count on. By default a rule is never used and was created 90
// days before noon, so such rules of one repository tie on both dates.
ApprovalRule rule(const std::string& command, const std::string& repositoryPath,
                  const std::string& harnessName = "Codex", std::optional<Date> lastUsedAt = std::nullopt,
                  Date createdAt = noon.advanced(-86400 * 90)) {
    ApprovalRule made;
    made.id = UUID::random();
    made.repository = sys::canonicalFileURLText(repositoryPath).value();
    made.harness = HarnessID{harnessName == "Codex" ? "codex" : "pi"};
    made.harnessName = harnessName;
    made.command = command;
    made.createdAt = createdAt;
    made.lastUsedAt = lastUsedAt;
    return made;
}

// Each group as its title and its rules' commands, in the order shown.
std::vector<std::pair<std::string, std::vector<std::string>>> shown(
    const std::vector<listing::Group>& groups) {
    std::vector<std::pair<std::string, std::vector<std::string>>> result;
    for (const listing::Group& group : groups) {
        std::vector<std::string> commands;
        for (const ApprovalRule& each : group.rules) {
            // Checked here so that a test using shown() also proves that no rule sits in another
            // repository's group.
            EXPECT_EQ(each.repository, group.repository) << each.command;
            commands.push_back(each.command);
        }
        result.emplace_back(group.title, commands);
    }
    return result;
}

// A closing slash on the home folder makes no difference. The match is on whole path components:
// "/Users/meta/x" begins with the characters of "/Users/me" but keeps its full path. With an empty
// home nothing is shortened.
TEST(ApprovalRuleListingTest, TitlesRepositoriesInsideTheHomeFolderWithATilde) {
    struct Case {
        const char* path;
        const char* home;
        const char* title;
    };
    const Case cases[] = {
        {"/Users/me", "/Users/me", "~"},
        {"/Users/me", "/Users/me/", "~"},
        {"/Users/me/src/app", "/Users/me", "~/src/app"},
        {"/Users/me/src/app", "/Users/me/", "~/src/app"},
        {"/Users/meta/x", "/Users/me", "/Users/meta/x"},
        {"/Users/me/src/app", "", "/Users/me/src/app"},
        {"/srv/app", "/Users/me", "/srv/app"},
        // The stored URL escapes what the path spells plainly.
        {"/Users/me/my app #2", "/Users/me", "~/my app #2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listing::repositoryTitle(sys::canonicalFileURLText(c.path).value(), c.home), c.title)
            << c.path << " under " << c.home;
}

// The search text is trimmed and may occur in the command, the harness name, the repository's
// title or its path. As a plain substring, "/users/me" also finds "/Users/meta/tools", while "~"
// finds just the titles that start at the home folder.
TEST(ApprovalRuleListingTest, KeepsTheRulesWhoseTextsContainTheSearchIgnoringCase) {
    const std::vector<ApprovalRule> rules = {
        rule("npm test", "/Users/me/src/app"),
        rule("make build", "/Users/me/src/app", "pi"),
        rule("cargo check", "/srv/Straße"),
        rule("ls -la", "/Users/meta/tools", "pi"),
    };
    struct Case {
        const char* name;
        const char* filter;
        std::vector<std::string> commands;  // of every group, in the order shown
    };
    // Groups come as "/srv/Straße", "/Users/meta/tools", "~/src/app". The two rules of the last
    // one tie on dates and fall back to command order, so "make build" precedes "npm test"
    // although the input has them the other way round. "STRASSE" needs full case folding, where ß
    // becomes ss; lowercasing alone would miss it.
    const std::vector<Case> cases = {
        {"empty", "", {"cargo check", "ls -la", "make build", "npm test"}},
        {"only spaces and newlines", " \n\t \n", {"cargo check", "ls -la", "make build", "npm test"}},
        {"command, other case, trimmed", "  NPM T \n", {"npm test"}},
        {"harness name finds all of its rules", "PI", {"ls -la", "make build"}},
        {"the tilde form of the title", "~/src", {"make build", "npm test"}},
        {"the tilde alone", "~", {"make build", "npm test"}},
        {"the repository's own path", "/Users/me/src", {"make build", "npm test"}},
        {"a path prefix both share", "/users/me", {"ls -la", "make build", "npm test"}},
        {"folded case", "STRASSE", {"cargo check"}},
        {"nothing", "rm -rf", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> commands;
        for (const auto& [title, groupCommands] : shown(listing::groups(rules, c.filter, home, collator)))
            commands.insert(commands.end(), groupCommands.begin(), groupCommands.end());
        EXPECT_EQ(commands, c.commands) << c.name;
    }
    EXPECT_TRUE(listing::groups({}, "", home, collator).empty());
    EXPECT_TRUE(listing::groups({}, "npm", home, collator).empty());
}

// Rules "a" and "e" stand apart in the input but share a repository and land in one group. Case
// does not count in the order of titles: "~/Beta" follows "~/app10", where byte order would put
// the capital first.
TEST(ApprovalRuleListingTest, GroupsByRepositoryOrderedByTitleAsNamesAre) {
    const std::vector<ApprovalRule> rules = {
        rule("a", "/Users/me/app10"), rule("b", "/Users/me/Beta"),  rule("c", "/Users/me/app2"),
        rule("d", "/Users/me/alpha"), rule("e", "/Users/me/app10"), rule("f", "/Users/me/gamma"),
    };
    using Shown = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(shown(listing::groups(rules, "", home, collator)), (Shown{{"~/alpha", {"d"}},
                                                                        {"~/app2", {"c"}},
                                                                        {"~/app10", {"a", "e"}},
                                                                        {"~/Beta", {"b"}},
                                                                        {"~/gamma", {"f"}}}));
}

// Used rules come before unused ones whatever their creation dates: "used last week" was created
// 90 days before noon and still precedes "created later", about 30 days newer. Among unused rules
// the newer creation wins, here by one second, and the command decides after that.
TEST(ApprovalRuleListingTest, OrdersUsedRulesByLatestUseThenNewestThenCommand) {
    const Date created = noon.advanced(-86400 * 60);
    const std::vector<ApprovalRule> rules = {
        rule("make 10", "/Users/me/app", "Codex", std::nullopt, created),
        rule("used last week", "/Users/me/app", "Codex", noon.advanced(-86400 * 7)),
        rule("make 2", "/Users/me/app", "Codex", std::nullopt, created),
        rule("created later", "/Users/me/app", "Codex", std::nullopt, created.advanced(1)),
        rule("used yesterday", "/Users/me/app", "Codex", noon.advanced(-86400)),
        // Used at the same moment: the later-created first, whatever the commands say.
        rule("a older, same use", "/Users/me/app", "Codex", noon.advanced(-60), created.advanced(-1)),
        rule("b newer, same use", "/Users/me/app", "Codex", noon.advanced(-60), created),
    };
    using Shown = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(shown(listing::groups(rules, "", home, collator)),
              (Shown{{"~/app",
                      {"b newer, same use", "a older, same use", "used yesterday", "used last week",
                       "created later", "make 2", "make 10"}}}));
    // "make 2" against "make 10", with equal dates. The order has to be strict, true in one
    // direction at most, as the standard sorting algorithms require of a comparison.
    EXPECT_TRUE(listing::precedes(rules[2], rules[0], collator));
    EXPECT_FALSE(listing::precedes(rules[0], rules[2], collator));
}

TEST(ApprovalRuleListingTest, KeepsTheInputOrderOfRulesThatNeitherPrecedes) {
    std::vector<ApprovalRule> rules = {rule("same", "/Users/me/app"), rule("same", "/Users/me/app"),
                                       rule("same", "/Users/me/app")};
    const std::vector<listing::Group> groups = listing::groups(rules, "", home, collator);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].rules, rules);
    // The rules differ only in their random ids. Reversing the input rules out that the ids broke
    // the tie: in that case both inputs would give the same order and one expectation would fail.
    std::swap(rules[0], rules[2]);
    EXPECT_EQ(listing::groups(rules, "", home, collator)[0].rules, rules);
}

// Counts are rounded down, so 119 s is still "1m" and 86399 s "23h". From 30 days, 2592000 s, the
// date replaces the count, and the year joins it once now lies in another calendar year: 291 days
// after 15 March is 31 December 2026.
TEST(ApprovalRuleListingTest, WordsTheLastUseByTheTimeSinceIt) {
    const Date usedAt = noon;
    struct Case {
        std::chrono::seconds since;
        const char* text;
    };
    const Case cases[] = {
        {0s, "used just now"},
        {59s, "used just now"},
        {60s, "used 1m ago"},
        {119s, "used 1m ago"},
        {3599s, "used 59m ago"},
        {3600s, "used 1h ago"},
        {86399s, "used 23h ago"},
        {86400s, "used 1d ago"},
        {2592000s - 1s, "used 29d ago"},
        {2592000s, "used 15 Mar"},
        {86400s * 291, "used 15 Mar"},
        // New Year's Day is 292 days on: the date now carries the year.
        {86400s * 292, "used 15 Mar 2026"},
    };
    for (const Case& c : cases) {
        ManualClock clock(usedAt);
        clock.advance(c.since);
        EXPECT_EQ(listing::lastUsedText(usedAt, clock.now(), britishDates), c.text)
            << c.since.count() << " s";
    }
    EXPECT_EQ(listing::lastUsedText(std::nullopt, noon, britishDates), "never used");
    // A last use one hour ahead of now, as after a clock is set back, must not give a negative
    // time.
    EXPECT_EQ(listing::lastUsedText(noon.advanced(3600), noon, britishDates), "used just now");
}

// A rule being used must not make a list count as changed, while its order, length and identifying
// fields do. Text is compared exactly here, unlike in the search: "pi" and "Pi" differ.
TEST(ApprovalRuleListingTest, SameRulesIgnoresOnlyTheDates) {
    const std::vector<ApprovalRule> shownRules = {rule("npm test", "/Users/me/app"),
                                                  rule("make", "/Users/me/app", "pi", noon)};
    // Changes a fresh copy, so a case differs from shownRules in one respect and cannot affect the
    // next.
    const auto changed = [&](auto change) {
        std::vector<ApprovalRule> copy = shownRules;
        change(copy);
        return copy;
    };
    struct Case {
        const char* name;
        std::vector<ApprovalRule> rules;
        bool same;
    };
    const std::vector<Case> cases = {
        {"unchanged", shownRules, true},
        {"first use", changed([](auto& r) { r[0].lastUsedAt = noon; }), true},
        {"use forgotten", changed([](auto& r) { r[1].lastUsedAt.reset(); }), true},
        {"creation", changed([](auto& r) { r[1].createdAt = noon; }), true},
        {"match", changed([](auto& r) { r[0].match = ApprovalRuleMatch::prefix; }), false},
        {"command", changed([](auto& r) { r[0].command = "npm test --watch"; }), false},
        {"id", changed([](auto& r) { r[1].id = UUID::random(); }), false},
        {"repository", changed([](auto& r) { r[1].repository = "file:///Users/me/other"; }), false},
        {"harness", changed([](auto& r) { r[1].harness = HarnessID{"codex"}; }), false},
        {"harness name", changed([](auto& r) { r[1].harnessName = "Pi"; }), false},
        {"order", changed([](auto& r) { std::swap(r[0], r[1]); }), false},
        {"one fewer", changed([](auto& r) { r.pop_back(); }), false},
        {"one more", changed([&](auto& r) { r.push_back(shownRules[0]); }), false},
        {"none", {}, false},
    };
    for (const Case& c : cases) {
        // Both directions, because a comparison that walked just the first list would accept a
        // second one with the same beginning and one rule more.
        EXPECT_EQ(listing::sameRules(shownRules, c.rules), c.same) << c.name;
        EXPECT_EQ(listing::sameRules(c.rules, shownRules), c.same) << c.name;
    }
    EXPECT_TRUE(listing::sameRules({}, {}));
}

}  // namespace
}  // namespace glim::app
