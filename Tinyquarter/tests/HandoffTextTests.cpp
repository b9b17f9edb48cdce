/*
 * Checks the plain text functions behind the handoff views: splitting a report into sections,
 * reading lists out of them and boiling a record down to one row. No widgets are involved. Most
 * tests run a table of literal inputs and results, and print the name or the text of the case that
 * fails.
 */
#include "Tinyquarter/Handoff/HandoffText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::app {
namespace {

using Sections = HandoffText::Sections;

TEST(HandoffTextSections, SplitsAReportAtTwoOrMoreDifferentHeadings) {
    struct Case {
        const char* name;
        std::string report;
        // No value means that the report is to be shown as plain text.
        std::optional<Sections> expected;
    };
    // Two different headings are needed, so "Completed" twice gives nothing. A blank "Completed:"
    // still counts towards the two but leaves its section unset. A heading that returns adds to
    // its section after a line break: "a.c", then "b.c" later on, give "a.c\nb.c".
    const std::vector<Case> cases = {
        {"two headings", "Completed: fixed the parser\nChecks: ran tests",
         Sections{.completed = "fixed the parser", .checks = "ran tests"}},
        {"one heading repeated is no sections", "Completed: a\nCompleted: b", std::nullopt},
        {"lead-in, bold heading and an empty field",
         "Here is where things stand.\n\n**Completed:** x\nUnresolved: none",
         Sections{.preamble = "Here is where things stand.", .completed = "x", .unresolved = "none"}},
        {"repeated headings accumulate", "Changed: a.c\nChecks: make\nchanged: b.c",
         Sections{.changed = "a.c\nb.c", .checks = "make"}},
        {"a blank body still counts as a heading", "Completed:   \nChecks: ran tests",
         Sections{.checks = "ran tests"}},
        {"bullets, the bold word alone and • are headings",
         "- Checks: make\n**Unresolved**: later\n• changed: src/x.c",
         Sections{.changed = "src/x.c", .checks = "make", .unresolved = "later"}},
        {"near misses are ordinary text",
         "Completed: done\nChanges: a\nCompleted work: b\nNotes: c\nchecks without colon\nUnresolved: no",
         Sections{.completed = "done\nChanges: a\nCompleted work: b\nNotes: c\nchecks without colon",
                  .unresolved = "no"}},
        {"plain prose", "I fixed it.", std::nullopt},
        {"case does not matter", "COMPLETED: a\nchecks: b", Sections{.completed = "a", .checks = "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(HandoffText::sections(c.report), c.expected) << c.name;
}

TEST(HandoffTextSections, ListsInsideSections) {
    using Files = std::optional<std::vector<std::string>>;
    // No value means that the text is not a list of files. Punctuation around a name goes, so
    // "b.txt." gives "b.txt", while the leading dot of ".env" stays. "Makefile" alone, with
    // neither slash nor dot, is not taken for a file.
    const std::vector<std::pair<std::string, Files>> files = {
        {"`src/a.c`, b.txt.", Files{{"src/a.c", "b.txt"}}},
        {"./src/a.c, .env", Files{{"./src/a.c", ".env"}}},
        {"- src/a.c\n- docs/b.md;\n* `c.h`", Files{{"src/a.c", "docs/b.md", "c.h"}}},
        {"I changed the parser and the tests", std::nullopt},
        {"Makefile", std::nullopt},
        {"", std::nullopt},
        {" - , ;", std::nullopt},
    };
    for (const auto& [text, expected] : files) EXPECT_EQ(HandoffText::changedFiles(text), expected) << text;

    // Both semicolons and line breaks separate items, the dash in front is dropped, and blank
    // lines add no empty items.
    EXPECT_EQ(HandoffText::checkItems("- make test; - make lint\n\n\n"),
              (std::vector<std::string>{"make test", "make lint"}));
    EXPECT_TRUE(HandoffText::checkItems(" - \n").empty());

    // The phrase has to stand alone: "Nothing major" and "None yet" still report something. A
    // missing section is false too, because silence does not say that nothing is left.
    const std::vector<std::pair<std::optional<std::string>, bool>> nothing = {
        {"None.", true},
        {"N/A", true},
        {"Nothing outstanding!", true},
        {"  no  ", true},
        {"Nothing major", false},
        {std::nullopt, false},
        {"None yet", false},
    };
    for (const auto& [unresolved, expected] : nothing)
        EXPECT_EQ(HandoffText::isNothingUnresolved(Sections{.unresolved = unresolved}), expected)
            << unresolved.value_or("-");
}

TEST(HandoffTextSections, AReportTooTangledToSplitInTimeIsPlainText) {
    // Many heading-like lines with long runs of blanks; the split must finish and lose nothing.
    std::string report;
    // Makes 2000 lines of a little over 200 characters, with the two headings in turn, about
    // 420,000 characters in all.
    for (int i = 0; i < 2000; ++i)
        report += std::string(200, ' ') + (i % 2 ? "Completed: a\n" : "Checks: b\n");
    // Either answer passes: no sections, or sections with both headings found. A split that
    // stopped halfway and lost a heading does not.
    const auto sections = HandoffText::sections(report);
    if (sections) {
        EXPECT_TRUE(sections->completed);
        EXPECT_TRUE(sections->checks);
    }
}

// Sets just the three fields that decide a row's text; the rest keep their defaults.
AwayHandoff handoff(AwayHandoff::State state, std::optional<std::string> summary = std::nullopt,
                    OwedWork owed = {}) {
    return AwayHandoff{.state = state, .summary = std::move(summary), .owed = std::move(owed)};
}

TEST(HandoffTextRows, RowSummaryOfEveryState) {
    using State = AwayHandoff::State;
    AwayHandoff reasoned = handoff(State::unavailable);
    reasoned.unavailableReason = "The session ended.";
    struct Case {
        AwayHandoff record;
        std::string expected;
    };
    // Owed work goes first, even over a ready report. Two steps and one question while preparing
    // give the counts, the state and then the first operation. Otherwise the first sentence of
    // Completed is used, or else that of the first line with text: "Intro." loses to "Refactored
    // X." A question count of -1 yields neither count, just "work blocked".
    const std::vector<Case> cases = {
        {handoff(State::preparing, "last reply"), "Writing its handoff…"},
        {handoff(State::ready, "\nDone. All good.\nMore."), "Done."},
        {handoff(State::ready, "Intro.\nCompleted: Refactored X. Then Y.\nChecks: ok"), "Refactored X."},
        {handoff(State::ready, "Checks: ok\nUnresolved: none"), "Checks: ok"},
        {handoff(State::ready, "no full stop here"), "no full stop here"},
        {handoff(State::ready, ""), "Finished."},
        {handoff(State::ready), "Finished."},
        {handoff(State::unavailable, "Was fixing it. Then left."), "No handoff · last said: Was fixing it."},
        {reasoned, "The session ended."},
        {handoff(State::unavailable), "No handoff was available."},
        {handoff(State::ready, "x", {{"rm -rf build"}, 0}), "1 gated step blocked: rm -rf build"},
        {handoff(State::preparing, std::nullopt, {{"git push", "rm x"}, 1}),
         "2 gated steps and 1 question blocked · Writing report… · git push"},
        {handoff(State::unavailable, std::nullopt, {{}, 1}), "1 question blocked · Report unavailable"},
        {handoff(State::ready, std::nullopt, {{}, 3}), "3 questions blocked"},
        {handoff(State::ready, std::nullopt, {{}, -1}), "work blocked"},
    };
    for (const Case& c : cases) EXPECT_EQ(HandoffText::rowSummary(c.record), c.expected) << c.expected;

    // Nothing owed gives no value, not an empty string, so a caller can tell that there is nothing
    // to show.
    EXPECT_EQ(HandoffText::owedSummary({}), std::nullopt);
    EXPECT_EQ(HandoffText::owedSummary({{"a", "b"}, 1}), "2 gated steps and 1 question");
    EXPECT_EQ(HandoffText::owedSummary({{"a"}, 2}), "1 gated step and 2 questions");
}

}  // namespace
}  // namespace glim::app
