/*
 * Pins how a request becomes a prompt and how a reply becomes a letter, without starting a
 * process. Going out, the observations are numbered from 1 and written as JSON after a fixed
 * instruction, and a payload over the limit is either refused or reduced by dropping whole calls.
 * Coming back, a reply is accepted only in one strict format, and its evidence number is looked up
 * among the observations of the same request. Numbering and lookup therefore have to agree, also
 * after a reduction has renumbered the records.
 */
#include "GlimCore/Watch/WatchLetterRequest.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"

namespace glim {
namespace {

using Observation = WatchLetterRequest::Observation;
using Kind = Observation::Kind;
using FailureCase = WatchLetterRequestFailure::Case;

const HarnessIdentity watcher{{"codex"}, "Codex", {"codex"}, "#112233"};

// Builds an observation without a location; tests that need one write the observation out in full.
Observation observed(Kind kind, std::string text, std::optional<std::string> callID = std::nullopt,
                     std::optional<std::string> teammate = std::nullopt) {
    return Observation{
        .kind = kind, .text = std::move(text), .callID = std::move(callID), .teammate = std::move(teammate)};
}

// The completion time carries half a second, so a step that dropped fractions would make the
// equality checks below fail.
WatchLetterRequest requestWith(std::vector<Observation> observations,
                               std::string ownerPrompt = "Fix the build") {
    return WatchLetterRequest{.session = {{"claude-code"}, "s-1"},
                              .completedAt = Date{800'000'000.5},
                              .ownerPrompt = std::move(ownerPrompt),
                              .observations = std::move(observations),
                              .evidenceLimits = {},
                              .workingDirectory = "file:///work/repo"};
}

// Cuts the instruction off by its length and doesn't check that it is there; the first test does
// that. A failure thrown by `prompt` passes through to the caller.
std::string payloadOf(const WatchLetterRequest& request,
                      const std::optional<std::string>& handoff = std::nullopt) {
    return request.prompt(handoff).substr(WatchLetterRequest::instruction.size());
}

// An empty result means that the action threw nothing. Exceptions of other types aren't caught
// here, so they fail the test instead of passing for a expected case.
std::optional<FailureCase> failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const WatchLetterRequestFailure& failure) {
        return failure.failureCase();
    }
    return std::nullopt;
}

TEST(WatchLetterRequestPrompt, IsTheInstructionFollowedByThePayloadAsSent) {
    // An edit that changes the length of the instruction fails here, which makes a change to what
    // the model is told a deliberate one.
    EXPECT_EQ(WatchLetterRequest::instruction.size(), 920u);
    WatchLetterRequest request = requestWith({
        observed(Kind::prompt, "Also check docs/"),
        Observation{.kind = Kind::change,
                    .text = "Edit src/main.cpp: caf\u00e9\t\u2192 tea",
                    .location = WatchLetter::Location{"src/main.cpp", {3, 4}},
                    .callID = "toolu_1",
                    .teammate = "reviewer"},
        observed(Kind::changeResult, "ok\u0001", "toolu_1", "reviewer"),
    });
    request.evidenceLimits = {"Only the last 4 MiB were read."};
    const std::string prompt = request.prompt("Done: a/b");
    EXPECT_TRUE(prompt.starts_with(WatchLetterRequest::instruction));
    EXPECT_EQ(
        payloadOf(request, "Done: a/b"),
        R"({"ownerPrompt":"Fix the build","records":[)"
        R"({"id":1,"observation":{"kind":"prompt","text":"Also check docs\/"}},)"
        R"({"id":2,"observation":{"kind":"change","text":"Edit src\/main.cpp: caf)"
        "\u00e9\\t\u2192"
        R"( tea","location":{"path":"src\/main.cpp","lines":[3,4]},"callID":"toolu_1","teammate":"reviewer"}},)"
        R"({"id":3,"observation":{"kind":"changeResult","text":"ok\u0001","callID":"toolu_1","teammate":"reviewer"}}],)"
        R"("handoff":"Done: a\/b","evidenceLimits":["Only the last 4 MiB were read."]})");
    // Absent optional values lose their key, while an empty list of evidence limits is still
    // written as `[]`.
    EXPECT_EQ(
        payloadOf(requestWith({observed(Kind::command, "ls")})),
        R"({"ownerPrompt":"Fix the build","records":[{"id":1,"observation":{"kind":"command","text":"ls"}}],)"
        R"("evidenceLimits":[]})")
        << "no hand-off key without a hand-off";
}

TEST(WatchLetterRequestPrompt, NeedsATaskAndSomeActivityWithText) {
    // Each row lacks one thing: a task, any record, any record besides prompts, or text in the
    // only activity. Prompts alone don't count as activity, since there is then nothing done to
    // report on.
    const struct {
        const char* name;
        WatchLetterRequest request;
    } cases[] = {
        {"blank owner prompt", requestWith({observed(Kind::command, "ls")}, " \n\t\n")},
        {"no observations", requestWith({})},
        {"only prompts", requestWith({observed(Kind::prompt, "do it")})},
        {"activity without text",
         requestWith({observed(Kind::prompt, "do it"), observed(Kind::command, "")})},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(failureOf([&] { row.request.prompt(std::nullopt); }), FailureCase::missingEvidence)
            << row.name;
        // The reducing path must give the same answer, so that a request without evidence isn't
        // mistaken for one that is too large.
        EXPECT_EQ(failureOf([&] { row.request.promptWithinLimits(std::nullopt); }),
                  FailureCase::missingEvidence)
            << row.name;
    }
    EXPECT_EQ(failureOf([] { requestWith({observed(Kind::command, " ")}, " x ").checkPrompt(std::nullopt); }),
              std::nullopt)
        << "the texts are judged as stored, the owner prompt after trimming";
}

TEST(WatchLetterRequestPrompt, APayloadOfExactlyTheLimitIsSentUnchangedAndOneByteMoreIsReduced) {
    WatchLetterRequest request = requestWith({observed(Kind::command, "")});
    // Measured with one `x` and then reduced by one, because a command with empty text would throw
    // `missingEvidence` before there was a payload to measure.
    const std::size_t base = payloadOf(requestWith({observed(Kind::command, "x")})).size() - 1;
    // An `x` takes one byte in JSON too, so the text length moves the payload size one for one and
    // can hit the limit exactly.
    request.observations[0].text = std::string(WatchLetterRequest::inputLimit - base, 'x');
    EXPECT_EQ(payloadOf(request).size(), WatchLetterRequest::inputLimit);
    // Equality covers the notes as well: a request that already fits must not gain the reduction
    // note.
    EXPECT_EQ(request.promptWithinLimits(std::nullopt), request);

    request.observations[0].text += "x";
    EXPECT_EQ(failureOf([&] { request.prompt(std::nullopt); }), FailureCase::evidenceTooLarge);
    // Without this second command there would be no activity left after the large one is dropped,
    // and the reduction would fail instead.
    request.observations.push_back(observed(Kind::command, "small"));
    const WatchLetterRequest reduced = request.promptWithinLimits(std::nullopt);
    EXPECT_EQ(reduced.observations, (std::vector<Observation>{observed(Kind::command, "small")}));
    EXPECT_EQ(reduced.evidenceLimits,
              (std::vector<std::string>{std::string(WatchLetterRequest::reductionNote)}));
    // The small command was record 2 and is now record 1. A reply to the reduced prompt must
    // therefore be parsed with the reduced request, or its evidence number would point at the
    // wrong observation.
    EXPECT_NE(payloadOf(reduced).find(R"([{"id":1,"observation":{"kind":"command","text":"small"}}])"),
              std::string::npos);
}

TEST(WatchLetterRequestPrompt, ReductionKeepsTheNewestUnitsThatFitAndDropsCallsWhole) {
    // Larger than the whole budget by itself, so a unit that contains it can't fit whatever else
    // is dropped.
    const std::string huge(70'000, 'h');
    // A unit is one observation, or all observations that share a call identifier and a teammate.
    // The first row shows that the search goes on past a unit that doesn't fit: position 2 goes,
    // yet positions 0 and 1 stay. In the third row the call spans positions 0 and 2 and survives,
    // although the record between them is dropped.
    const struct {
        const char* name;
        std::vector<Observation> observations;
        std::vector<std::size_t> kept;  // positions in the original request
    } cases[] = {
        {"the newest fitting unit stays; an older oversized one goes; older small ones stay",
         {observed(Kind::prompt, "p"), observed(Kind::command, "old"), observed(Kind::command, huge),
          observed(Kind::command, "new")},
         {0, 1, 3}},
        {"a command whose result is too large goes with its result",
         {observed(Kind::command, "older"), observed(Kind::command, "make", "c1"),
          observed(Kind::commandResult, huge, "c1"), observed(Kind::command, "newest")},
         {0, 3}},
        {"a call keeps its attempt and result together",
         {observed(Kind::command, "make", "c1"), observed(Kind::command, huge),
          observed(Kind::commandResult, "ok", "c1")},
         {0, 2}},
        {"the same call identifier of another teammate is another unit",
         {observed(Kind::command, "make", "c1", "alpha"), observed(Kind::commandResult, huge, "c1", "alpha"),
          observed(Kind::command, "make", "c1", "beta"), observed(Kind::commandResult, "ok", "c1", "beta")},
         {2, 3}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        WatchLetterRequest request = requestWith(row.observations);
        request.evidenceLimits = {"earlier note"};
        // The hand-off takes part of the same budget, so the size check at the end has to pass the
        // same one.
        const WatchLetterRequest reduced = request.promptWithinLimits("handoff");
        std::vector<Observation> expected;
        // The kept records stay in their original order, even though the newest have priority when
        // space is shared out.
        for (std::size_t position : row.kept) expected.push_back(row.observations[position]);
        EXPECT_EQ(reduced.observations, expected);
        // Notes that were already there stay, and the reduction note is added after them.
        EXPECT_EQ(reduced.evidenceLimits,
                  (std::vector<std::string>{"earlier note", std::string(WatchLetterRequest::reductionNote)}));
        EXPECT_EQ(reduced.session, request.session);
        EXPECT_EQ(reduced.completedAt, request.completedAt);
        EXPECT_EQ(reduced.workingDirectory, request.workingDirectory);
        EXPECT_LE(payloadOf(reduced, "handoff").size(), WatchLetterRequest::inputLimit);
    }
}

TEST(WatchLetterRequestPrompt, ReductionFailsWhenNoActivityCanFit) {
    const std::string huge(70'000, 'h');
    // The owner prompt and the hand-off are never shortened. If either fills the budget alone,
    // dropping observations can't help.
    EXPECT_EQ(failureOf([&] {
                  requestWith({observed(Kind::command, "ls")}, huge).promptWithinLimits(std::nullopt);
              }),
              FailureCase::evidenceTooLarge)
        << "an owner prompt over the budget";
    EXPECT_EQ(failureOf([&] { requestWith({observed(Kind::command, "ls")}).promptWithinLimits(huge); }),
              FailureCase::evidenceTooLarge)
        << "a hand-off over the budget";
    // Here the prompt would fit, but a request with prompts only says nothing about what was done.
    // The failure names the size, not missing evidence, because the activity did exist.
    EXPECT_EQ(failureOf([&] {
                  requestWith({observed(Kind::prompt, "p"), observed(Kind::command, huge)})
                      .promptWithinLimits(std::nullopt);
              }),
              FailureCase::evidenceTooLarge)
        << "only prompts would be left";
}

TEST(WatchLetterRequestReply, ReadsOneJsonReplyIntoALetterOfTheRequest) {
    WatchLetterRequest request = requestWith({
        observed(Kind::prompt, "also docs"),
        Observation{.kind = Kind::command,
                    .text = "rm -rf build",
                    .location = WatchLetter::Location{"Makefile", {7}},
                    .callID = "c1",
                    .teammate = "helper"},
        observed(Kind::commandResult, "", "c1"),
    });
    // Whitespace around the JSON is accepted, and a letter without findings is valid. The
    // request's empty list of limits becomes an absent value in the letter, not an empty list.
    const WatchLetter empty = request.parseReply(" \n{\"findings\":[]}\n", watcher, "gpt-x");
    EXPECT_EQ(empty, (WatchLetter{.watcher = watcher,
                                  .session = request.session,
                                  .completedAt = request.completedAt,
                                  .findings = {},
                                  .model = "gpt-x",
                                  .evidenceLimits = std::nullopt,
                                  .workingDirectory = "file:///work/repo"}));

    request.evidenceLimits = {"note"};
    // The texts are tidied before they are stored: outer spaces and the carriage return go, five
    // line breaks shrink to two, and the bell character disappears. Unknown keys such as `extra`
    // and `other` are ignored.
    const WatchLetter letter = request.parseReply(
        R"({"findings":[{"title":" Deleted\r build ","why":"a\n\n\n\n\nb\u0007","evidenceID":2,)"
        R"("location":{"path":"forged","lines":[1]},"teammate":"forged","extra":1}],"other":true})",
        watcher, std::nullopt);
    EXPECT_EQ(letter.findings,
              (std::vector<WatchLetter::Finding>{{.title = "Deleted build",
                                                  .why = "a\n\nb",
                                                  .location = WatchLetter::Location{"Makefile", {7}},
                                                  .teammate = "helper"}}))
        << "the location and teammate come from the observation, never from the reply";
    EXPECT_EQ(letter.evidenceLimits, (std::vector<std::string>{"note"}));
    EXPECT_EQ(letter.model, std::nullopt);
}

TEST(WatchLetterRequestReply, RefusesEverythingButTheReplyFormat) {
    // The three records give each evidence number its own meaning: 1 is a prompt, 2 can be cited,
    // 3 has no text, and 4 is past the end.
    const WatchLetterRequest request = requestWith({
        observed(Kind::prompt, "also docs"),
        observed(Kind::command, "make"),
        observed(Kind::commandResult, "", "c1"),
    });
    // The parts are inserted as they are, so title and why must already be escaped for JSON. The
    // number has no quotes, so `0` or `4` arrives as a number.
    const auto finding = [](std::string title, std::string why, std::string id) {
        return R"({"title":")" + title + R"(","why":")" + why + R"(","evidenceID":)" + id + "}";
    };
    const std::string one = finding("t", "w", "2");
    // Each row breaks one rule and is otherwise well formed. The last is a valid 15-byte reply
    // followed by 128,000 spaces; since outer whitespace is accepted, only the size can refuse it.
    // The title of control characters fails because nothing is left of it after tidying.
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"prose before the JSON", "Here you are:\n{\"findings\":[]}"},
        {"a code fence", "```json\n{\"findings\":[]}\n```"},
        {"two JSON values", "{\"findings\":[]}{\"findings\":[]}"},
        {"no findings key", "{}"},
        {"findings not an array", R"({"findings":{}})"},
        {"a finding without why", R"({"findings":[{"title":"t","evidenceID":2}]})"},
        {"a fractional evidence id", R"({"findings":[{"title":"t","why":"w","evidenceID":2.5}]})"},
        {"four findings", "{\"findings\":[" + one + "," + one + "," + one + "," + one + "]}"},
        {"evidence id 0", "{\"findings\":[" + finding("t", "w", "0") + "]}"},
        {"evidence id past the last observation", "{\"findings\":[" + finding("t", "w", "4") + "]}"},
        {"evidence id of a prompt", "{\"findings\":[" + finding("t", "w", "1") + "]}"},
        {"evidence id of an observation without text", "{\"findings\":[" + finding("t", "w", "3") + "]}"},
        {"a title of 121 characters", "{\"findings\":[" + finding(std::string(121, 't'), "w", "2") + "]}"},
        {"a why of 601 characters", "{\"findings\":[" + finding("t", std::string(601, 'w'), "2") + "]}"},
        {"a title of control characters only",
         "{\"findings\":[" + finding("\\u0001\\u200b", "w", "2") + "]}"},
        {"a blank why", "{\"findings\":[" + finding("t", " \\n ", "2") + "]}"},
        {"a reply over 128,000 bytes", "{\"findings\":[]}" + std::string(128'000, ' ')},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(failureOf([&] { request.parseReply(row.reply, watcher, std::nullopt); }),
                  FailureCase::invalidResponse)
            << row.name;
    }
    // The title is 119 letters and one `é`, which makes 120 characters but 121 bytes, so a limit
    // counted in bytes would refuse it. All three findings cite record 2, which shows that
    // evidence may be used more than once.
    const std::string atLimits = "{\"findings\":[" +
                                 finding(std::string(119, 'e') + "\u00e9", std::string(600, 'w'), "2") + "," +
                                 one + "," + one + "]}";
    EXPECT_EQ(request.parseReply(atLimits, watcher, std::nullopt).findings.size(), 3u)
        << "120 characters, 600 characters and three findings are allowed";
    EXPECT_EQ(WatchLetterRequestFailure::invalidResponse().description(),
              "The watcher returned an unreadable letter.");
}

}  // namespace
}  // namespace glim
