/*
 * Holds the JSON form of input requests, their answers and their resolutions to literal text, so a
 * change in key names, key order or omitted fields shows up as a failure. Golden checks cover
 * well-formed values, and the malformed documents beside them check which error a decoder reports.
 * Across the types, absent optional values are left out, while empty collections and plain flags
 * are still written.
 */
#include "GlimCore/Model/InputRequest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimCore/Model/InputAnswer.hpp"
#include "GlimCore/Model/InputResolution.hpp"
#include "GlimCore/tests/GoldenJson.hpp"

namespace glim {
namespace {

using testing::decodingFailure;
using testing::decodingFailureKind;
using testing::expectGolden;
using testing::missingKey;

TEST(InputRequest, GoldenJsonOfRequestsQuestionsAndOptions) {
    // An option without detail omits the key altogether instead of writing null.
    expectGolden(InputRequest::Option{.label = "Yes"}, R"({"label":"Yes"})");
    expectGolden(InputRequest::Option{.label = "No", .detail = "Stop here"},
                 R"({"label":"No","detail":"Stop here"})");
    // Typed text alone: no options at all.
    expectGolden(InputRequest::Question{.id = "q1", .prompt = "Why?", .allowsFreeText = true},
                 R"({"id":"q1","prompt":"Why?","options":[],"allowsMultiple":false,"allowsFreeText":true})");

    // Fills every level of nesting at once. Fields left unset here still matter: allowsFreeText
    // must appear as false, and the first option must have no detail key. The time 12.25 is exact
    // in binary, so its text has no rounding noise.
    const InputRequest request{
        .id = {"q-1"},
        .session = {{"pi"}, "7"},
        .questions = {{.id = "color",
                       .header = "Colour",
                       .prompt = "Which?",
                       .options = {{.label = "red"}, {.label = "blue", .detail = "calm"}},
                       .allowsMultiple = true}},
        .requestedAt = Date{12.25},
        .whereToGo = SessionLocation{.workingDirectory = sys::parseUrl("file:///w").value()},
        .answerable = true,
        .blocking = true,
    };
    // Slashes are written escaped, as "\/", and the raw string literal keeps the backslashes as
    // they stand.
    expectGolden(request,
                 R"({"id":{"rawValue":"q-1"},"session":{"harness":{"rawValue":"pi"},"native":"7"},)"
                 R"("questions":[{"id":"color","header":"Colour","prompt":"Which?",)"
                 R"("options":[{"label":"red"},{"label":"blue","detail":"calm"}],)"
                 R"("allowsMultiple":true,"allowsFreeText":false}],"requestedAt":12.25,)"
                 R"("whereToGo":{"workingDirectory":"file:\/\/\/w"},"answerable":true,"blocking":true})");
    // answeredInTerminal is absent from the JSON above and appears, as the last key, once it is
    // set to true. The answerable flag by contrast is written either way.
    InputRequest answered = request;
    answered.answerable = false;
    answered.answeredInTerminal = true;
    expectGolden(answered,
                 R"({"id":{"rawValue":"q-1"},"session":{"harness":{"rawValue":"pi"},"native":"7"},)"
                 R"("questions":[{"id":"color","header":"Colour","prompt":"Which?",)"
                 R"("options":[{"label":"red"},{"label":"blue","detail":"calm"}],)"
                 R"("allowsMultiple":true,"allowsFreeText":false}],"requestedAt":12.25,)"
                 R"("whereToGo":{"workingDirectory":"file:\/\/\/w"},"answerable":false,"blocking":true,)"
                 R"("answeredInTerminal":true})");
    // Two kinds of nothing: a reset location drops its key, whereas an empty question list remains
    // as [].
    InputRequest bare = request;
    bare.whereToGo.reset();
    bare.questions.clear();
    expectGolden(bare, R"({"id":{"rawValue":"q-1"},"session":{"harness":{"rawValue":"pi"},"native":"7"},)"
                       R"("questions":[],"requestedAt":12.25,"answerable":true,"blocking":true})");
}

TEST(InputRequest, MissingFlagsAndRequiredKeysFail) {
    struct Case {
        const char* json;
        const char* missing;
    };
    // Each document lacks a single key. The flags have defaults when built in C++, but decoding
    // does not fall back on them. The last row shows that a key missing inside a nested option is
    // reported by its own name, "label".
    const std::vector<Case> questionCases = {
        {R"({"id":"q","prompt":"p","options":[],"allowsFreeText":true})", "allowsMultiple"},
        {R"({"id":"q","prompt":"p","options":[],"allowsMultiple":false})", "allowsFreeText"},
        {R"({"id":"q","options":[],"allowsMultiple":false,"allowsFreeText":true})", "prompt"},
        {R"({"id":"q","prompt":"p","options":[{"detail":"d"}],"allowsMultiple":false,"allowsFreeText":true})",
         "label"},
    };
    for (const Case& c : questionCases)
        EXPECT_EQ(missingKey<InputRequest::Question>(c.json), c.missing) << c.json;
    EXPECT_EQ(missingKey<InputRequest>(
                  R"({"id":{"rawValue":"q"},"session":{"harness":{"rawValue":"pi"},"native":"7"},)"
                  R"("questions":[],"requestedAt":1,"answerable":true})"),
              "blocking");
    // requestedAt is a number in this format, so text there is a wrong type rather than an
    // unreadable date.
    EXPECT_EQ(decodingFailureKind<InputRequest>(
                  R"({"id":{"rawValue":"q"},"session":{"harness":{"rawValue":"pi"},"native":"7"},)"
                  R"("questions":[],"requestedAt":"today","answerable":true,"blocking":false})"),
              DecodingError::Kind::typeMismatch);
}

TEST(InputAnswer, GoldenJsonWritesBothMapsEvenWhenEmpty) {
    expectGolden(InputAnswer{}, R"({"selections":{},"freeText":{}})");
    expectGolden(InputAnswer{.selections = {{"color", {"blue", "red"}}}, .freeText = {{"why", "because"}}},
                 R"({"selections":{"color":["blue","red"]},"freeText":{"why":"because"}})");
    // The empty map that encoding always writes is also required when reading: leaving out
    // freeText is an error, not an empty answer.
    EXPECT_EQ(decodingFailureKind<InputAnswer>(R"({"selections":{}})"), DecodingError::Kind::keyNotFound);
    // Selections hold a list for each question, even for a single choice, so a bare string is
    // refused.
    EXPECT_EQ(decodingFailureKind<InputAnswer>(R"({"selections":{"a":"x"},"freeText":{}})"),
              DecodingError::Kind::typeMismatch);
}

TEST(InputResolution, GoldenJsonForEveryCaseAndEveryCaseDiffers) {
    using R = InputResolution;
    // Each resolution is an object with one key naming the case. Cases without data carry an empty
    // object, and the status sits under "_0". That case appears twice with different statuses, so
    // equality has to look at the payload and not just at the case.
    const std::vector<std::pair<R, const char*>> cases = {
        {R{R::PassedThrough{}}, R"({"passedThrough":{}})"},
        {R{R::TimedOut{}}, R"({"timedOut":{}})"},
        {R{R::Relinquished{}}, R"({"relinquished":{}})"},
        {R{R::Answered{}}, R"({"answered":{}})"},
        {R{R::ResolvedElsewhere{}}, R"({"resolvedElsewhere":{}})"},
        {R{R::SessionEnded{}}, R"({"sessionEnded":{}})"},
        {R{R::Declined{}}, R"({"declined":{}})"},
        {R{R::DeclinedByStatus{OwnerStatus::away}}, R"({"declinedByStatus":{"_0":"away"}})"},
        {R{R::DeclinedByStatus{OwnerStatus::off}}, R"({"declinedByStatus":{"_0":"off"}})"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        expectGolden(cases[i].first, cases[i].second);
        // Compares each of the 9 entries with the 8 others in both directions, 72 checks in all;
        // the diagonal is skipped because a value equals itself.
        for (std::size_t j = 0; j < cases.size(); ++j) {
            if (i != j) {
                EXPECT_NE(cases[i].first, cases[j].first) << cases[i].second << " " << cases[j].second;
            }
        }
    }
}

TEST(InputResolution, MalformedJsonFails) {
    // Only recognised keys are counted: the first text has two, the second none, and "denied" is
    // unknown, so the third also counts as none. All three therefore give the same message.
    for (const char* text : {R"({"answered":{},"timedOut":{}})", R"({})", R"({"denied":{}})"}) {
        EXPECT_EQ(decodingFailure<InputResolution>(text), "Invalid number of keys found, expected one.")
            << text;
    }
    // The unknown "note" is ignored, which leaves one recognised key and a valid result.
    EXPECT_EQ(json::decode<InputResolution>(json::parseJson(R"({"note":1,"answered":{}})")),
              InputResolution{InputResolution::Answered{}});
    // The value is a string, as expected, but with its trailing space it names no status. That
    // makes it corrupted data rather than a type mismatch, and shows that the text is not trimmed.
    EXPECT_EQ(decodingFailureKind<InputResolution>(R"({"declinedByStatus":{"_0":"busy "}})"),
              DecodingError::Kind::dataCorrupted);
}

}  // namespace
}  // namespace glim
