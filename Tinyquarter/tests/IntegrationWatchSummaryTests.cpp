/*
 * Checks how facts about harnesses become lists and warning texts. A fact says whether a harness
 * is enabled, installed and watched; the tests pass such facts to the summary, the untrusted and
 * unwatched lookups and the warning copy, then compare whole results. The helpers at the top build
 * those facts, so a table row states just what differs from its neighbours. The tests share
 * constants but no mutable state, and can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GlimTesting/ScopedEnvironment.hpp"
#include "Tinyquarter/Diagnostics/UntrustedHarnesses.hpp"
#include "Tinyquarter/QueuePopover/EmptyQueueText.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchSummary.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningCopy.hpp"

namespace glim::app {
namespace {

namespace setup = hooks::IntegrationSetup;
using integration::unwatchedHarnesses;
using SettingsDiagnostics::WatchFact;

// The parameter has the type of the reason's own value field, so a caller can pass one
// alternative, such as NotHooked{} or Untrusted{"..."}, and have it wrapped twice, first as a
// reason and then as a blind watch.
setup::Watch blind(decltype(setup::BlindReason::value) reason) {
    return setup::Watch{setup::Watch::Blind{setup::BlindReason{std::move(reason)}}};
}
const setup::Watch watched{setup::Watch::Watched{}};
const setup::Watch needsRepair{setup::Watch::NeedsRepair{}};
// Built with the helper above. Within one source file such constants are initialized from top to
// bottom, so a constant that uses another must stand after it.
const setup::Watch notHooked = blind(setup::BlindReason::NotHooked{});

// One name fills the id, the display name and the sprite variant, so an expected value can be
// written from the name alone. An empty installed means the presence is unknown, which differs
// from false; an empty watch means there was nothing to audit.
WatchFact fact(const std::string& name, bool enabled, std::optional<bool> installed,
               std::optional<setup::Watch> watch) {
    return WatchFact{.id = HarnessID{name},
                     .name = name,
                     .variant = SpriteVariantID{name},
                     .enabled = enabled,
                     .installed = installed,
                     .watch = std::move(watch)};
}

// Keeps the order of the facts, so comparing the result also checks that the code under test did
// not reorder them.
std::vector<std::string> names(const std::vector<WatchFact>& facts) {
    std::vector<std::string> result;
    for (const WatchFact& each : facts) result.push_back(each.name);
    return result;
}

// A blind harness must be enabled and known to be installed. A watched one must be enabled and not
// known to be absent, so an unknown presence still counts there, and a hook that needs repair
// counts as watched.
TEST(IntegrationWatchSummaryTest, OnlyEnabledInstalledHarnessesAreBlindAndUnknownPresenceCountsOnlyWhenSeen) {
    struct Case {
        WatchFact fact;
        bool isBlind;
        bool isWatched;
    };
    const std::vector<Case> cases{
        {fact("watched", true, true, watched), false, true},
        {fact("repair", true, true, needsRepair), false, true},
        {fact("unhooked", true, true, notHooked), true, false},
        {fact("off", false, true, notHooked), false, false},
        {fact("offWatched", false, true, watched), false, false},
        {fact("absent", true, false, watched), false, false},
        {fact("absentBlind", true, false, notHooked), false, false},
        {fact("unknownWatched", true, std::nullopt, watched), false, true},
        {fact("unknownRepair", true, std::nullopt, needsRepair), false, true},
        // Its sessions may run unseen: neither warned about nor called quiet.
        {fact("unknownBlind", true, std::nullopt, notHooked), false, false},
        {fact("nothingToAudit", true, true, std::nullopt), false, false},
    };
    // The rows go into one set of facts, so the summary must pick the right ones out of a mixture.
    // The table yields "unhooked" as the one blind name, and "watched", "repair", "unknownWatched"
    // and "unknownRepair" as the watched ones.
    SettingsDiagnostics::Facts facts;
    std::vector<std::string> expectedBlind;
    std::vector<std::string> expectedWatched;
    for (const Case& each : cases) {
        facts.watches.push_back(each.fact);
        if (each.isBlind) expectedBlind.push_back(each.fact.name);
        if (each.isWatched) expectedWatched.push_back(each.fact.name);
    }

    const integration::IntegrationWatchSummary summary = integration::IntegrationWatchSummary::make(facts);
    EXPECT_EQ(names(summary.blind), expectedBlind);
    EXPECT_EQ(summary.watchedNames, expectedWatched);
    // The facts offer the same blind list by themselves, and it has to agree with the summary's.
    EXPECT_EQ(names(facts.blindWatches()), expectedBlind);
}

TEST(IntegrationWatchSummaryTest, UntrustedAndUnwatchedHarnessesComeFromTheBlindFacts) {
    const std::vector<WatchFact> blindFacts{
        fact("codex", true, true, blind(setup::BlindReason::Untrusted{"Review the hooks in Codex."})),
        fact("pi", true, true, notHooked),
    };
    EXPECT_EQ(untrustedHarnesses(blindFacts), (std::set<HarnessID>{HarnessID{"codex"}}));
    // With just the unhooked harness given, the answer is an empty optional and not an empty set,
    // so callers must test for a value before they read the names.
    EXPECT_EQ(untrustedHarnesses({blindFacts[1]}), std::nullopt);
    // Being unwatched does not depend on the reason: the untrusted and the unhooked harness are
    // both listed, in the order of the facts, with name, variant and id.
    EXPECT_EQ(unwatchedHarnesses(blindFacts),
              (UnwatchedHarnesses{{"codex", SpriteVariantID{"codex"}, HarnessID{"codex"}},
                                  {"pi", SpriteVariantID{"pi"}, HarnessID{"pi"}}}));
}

// The popover's "All quiet for …" names the watched harnesses this way.
TEST(IntegrationWatchSummaryTest, NamesAreJoinedAsProse) {
    // An empty list gives an empty string, two names get just "and", and from three on commas join
    // the earlier names with none before "and".
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, ""},
        {{"Claude Code"}, "Claude Code"},
        {{"Claude Code", "Codex"}, "Claude Code and Codex"},
        {{"Claude Code", "Codex", "pi"}, "Claude Code, Codex and pi"},
        {{"A", "B", "C", "D"}, "A, B, C and D"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(naturalNameList(input), expected);
}

TEST(UnwatchedWarningCopyTest, EachBlindReasonHasItsTextsAndButtons) {
    testing::ScopedEnvironment environment;
    // Has to be set before any copy is made, since the expected texts shorten paths below this
    // directory to begin with "~".
    environment.set("HOME", "/home/dev");
    const std::string notHookedBody =
        "Its sessions run without Glimagents. Their approvals do not appear here, and they are not counted.";
    struct Case {
        setup::Watch watch;
        // In order: the headline, the body, the button that sets the hooks up and the button that
        // turns the harness off. The set-up button is empty where the remedy lies inside the
        // harness, as with untrusted or disabled hooks.
        UnwatchedWarningCopy expected;
    };
    // A relay inside an app bundle is named by the bundle, so /home/dev/apps/Glim.app/libexec/glim
    // reads ~/apps/Glim.app, while a relay outside one keeps its full path. In the untrusted row
    // the newline and tab between two words become a single space.
    const std::vector<Case> cases{
        {blind(setup::BlindReason::RelayMissing{"/home/dev/apps/Glim.app/libexec/glim"}),
         {"Codex's hooks point at a moved app",
          "They call ~/apps/Glim.app, which is gone, so Codex asks you itself. Set up again to point them "
          "here.",
          "Set Up Again", "Turn Off"}},
        {blind(setup::BlindReason::RelayMissing{"/home/dev/.local/libexec/glimagents/glim"}),
         {"Codex's hooks point at a moved app",
          "They call ~/.local/libexec/glimagents/glim, which is gone, so Codex asks you itself. Set up again "
          "to "
          "point them here.",
          "Set Up Again", "Turn Off"}},
        {blind(setup::BlindReason::Untrusted{"Open Codex and\n\ttrust the hooks."}),
         {"Codex has the hooks but has not trusted them", "Open Codex and trust the hooks.", std::nullopt,
          "Turn Codex Off"}},
        {blind(setup::BlindReason::DisabledInHarness{"Switch the plugin on."}),
         {"Codex has the integration turned off", "Switch the plugin on.", std::nullopt, "Turn Codex Off"}},
        {notHooked, {"Codex is installed but not hooked", notHookedBody, "Set Up Codex", "Turn Codex Off"}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(UnwatchedWarningCopy::make(fact("Codex", true, true, each.watch)), each.expected);
    }
}

// The card wraps: a harness's instruction of a few hundred characters reads whole, a runaway one
// is folded to one line and cut.
TEST(UnwatchedWarningCopyTest, ATextFromTheHarnessIsFoldedAndOnlyARunawayOneIsCut) {
    // 400 characters lie below the limit, so the text must come through unchanged and without an
    // ellipsis.
    const std::string instruction(400, 'x');
    EXPECT_EQ(UnwatchedWarningCopy::make(
                  fact("Codex", true, true, blind(setup::BlindReason::Untrusted{instruction})))
                  .body,
              instruction);
    const std::string runaway(5000, 'x');
    const UnwatchedWarningCopy copy = UnwatchedWarningCopy::make(
        fact("Codex", true, true, blind(setup::BlindReason::Untrusted{runaway + "\nmore"})));
    EXPECT_EQ(copy.body.find('\n'), std::string::npos);
    // The size counts bytes, not characters: up to 600 for the text and 3 more because the
    // ellipsis takes three bytes in UTF-8.
    EXPECT_LE(copy.body.size(), 600u + 3u);
    EXPECT_TRUE(copy.body.ends_with("…"));
}

}  // namespace
}  // namespace glim::app
