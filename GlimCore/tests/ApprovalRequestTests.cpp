/*
 * Fixes the JSON form, equality and construction rules of the approval model types. Values are
 * compared with exact JSON text, while malformed text must fail with a certain kind of error or a
 * certain message. The JSON tests share helpers that take a value or a text and do the coding
 * themselves. Requests are varied from one minimal value, so that a difference can be traced to a
 * single field.
 */
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimTesting/Urls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Model/ApprovalResolution.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimCore/tests/GoldenJson.hpp"

namespace glim {
namespace {

using testing::decodingFailure;
using testing::decodingFailureKind;
using testing::expectGolden;

using testing::url;

// Sets only what has no usable default. filePaths and answerable keep theirs and are still
// written, as [] and false, while absent optional fields are left out of the JSON.
ApprovalRequest minimalRequest() {
    return ApprovalRequest{
        .id = {"a-1"},
        .session = {{"claude-code"}, "s1"},
        .operation = "echo hi",
        .requestedAt = Date{700000000},
    };
}

TEST(ApprovalRequest, MakeStoresABlankSummaryAsAbsentAndKeepsOthersUntrimmed) {
    struct Case {
        std::optional<std::string> summary;
        std::optional<std::string> stored;
    };
    // Blank covers more than ASCII: the fourth case holds a no-break space, a line separator and
    // an ideographic space, and is stored as absent too. Text with any visible character keeps its
    // outer spaces and newlines.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"  \t\r\n ", std::nullopt},
        {"\u00a0\u2028\u3000", std::nullopt},
        {"  Print a greeting \n", "  Print a greeting \n"},
        {"x", "x"},
    };
    for (const Case& c : cases) {
        ApprovalRequest fields = minimalRequest();
        fields.summary = c.summary;
        // Copied from the input with only the summary replaced, so the comparison also shows that
        // make leaves the other fields alone.
        ApprovalRequest expected = fields;
        expected.summary = c.stored;
        EXPECT_EQ(ApprovalRequest::make(fields), expected) << c.summary.value_or("(absent)");
    }
}

TEST(ApprovalRequest, GoldenJsonWithEveryFieldAndWithOnlyTheSixRequiredKeys) {
    // The text is compared exactly, so the order of keys counts as well as their values. A whole
    // number of seconds is written without a fraction.
    expectGolden(minimalRequest(),
                 R"({"id":{"rawValue":"a-1"},"session":{"harness":{"rawValue":"claude-code"},"native":"s1"},)"
                 R"("operation":"echo hi","filePaths":[],"requestedAt":700000000,"answerable":false})");

    // Built directly and not through make, which would turn the blank summary into an absent one.
    // The three empty parts of the file change do not appear in the JSON, and slashes in URLs are
    // written with a backslash.
    const ApprovalRequest full{
        .id = {"a-2"},
        .session = {{"codex"}, "n"},
        .operation = "Write a.txt",
        .toolName = "Write",
        .shellCommand = "cat > a.txt",
        .summary = " ",
        .filePaths = {"a.txt"},
        .proposedChanges = std::vector<ApprovalFileChange>{{"a.txt", ApprovalFileChange::Format::contents,
                                                            "x", std::nullopt, std::nullopt, std::nullopt}},
        .requestedAt = Date{1.5},
        .whereToGo = SessionLocation{.workingDirectory = url("file:///w")},
        .answerable = true,
        .filePathsVerified = false,
        .oneTapWithheld = "too long to show whole",
        .classifiedOperation = "Write a.txt whole",
        .answeredInTerminal = true,
    };
    // A blank summary read back is kept: reading applies no rule of make.
    expectGolden(
        full,
        R"({"id":{"rawValue":"a-2"},"session":{"harness":{"rawValue":"codex"},"native":"n"},)"
        R"("operation":"Write a.txt","toolName":"Write","shellCommand":"cat > a.txt","summary":" ",)"
        R"("filePaths":["a.txt"],"proposedChanges":[{"path":"a.txt","format":"contents","preview":"x"}],)"
        R"("requestedAt":1.5,"whereToGo":{"workingDirectory":"file:\/\/\/w"},"answerable":true,)"
        R"("filePathsVerified":false,"oneTapWithheld":"too long to show whole",)"
        R"("classifiedOperation":"Write a.txt whole","answeredInTerminal":true})");
}

TEST(ApprovalRequest, ReadingFailsWithoutARequiredKeyOrWithAWrongType) {
    // Starts from JSON the writer itself produced, so the one key removed below is the only thing
    // that can make reading fail.
    const nlohmann::json complete = json::parseJson(json::writeJson(toJson(minimalRequest())));
    // filePaths and answerable are required here although the C++ struct can be built without
    // them: reading does not fill in their defaults.
    for (const char* key : {"id", "session", "operation", "filePaths", "requestedAt", "answerable"}) {
        nlohmann::json missing = complete;
        missing.erase(key);
        EXPECT_EQ(decodingFailureKind<ApprovalRequest>(missing.dump()), DecodingError::Kind::keyNotFound)
            << key;
    }
    nlohmann::json wrong = complete;
    // An optional key may be missing, but when present it must have the right type. A wrong value
    // is an error and is not treated as absent.
    wrong["filePathsVerified"] = "yes";
    EXPECT_EQ(decodingFailureKind<ApprovalRequest>(wrong.dump()), DecodingError::Kind::typeMismatch);
}

TEST(ApprovalRequest, EqualityComparesEveryField) {
    const ApprovalRequest base = minimalRequest();
    // One variant for each of the 15 fields, each differing from the base in that field alone. A
    // new field needs a larger count and its own line; a variant left unchanged would equal the
    // base and fail.
    std::vector<ApprovalRequest> variants(15, base);
    variants[0].id = {"a-9"};
    variants[1].session.native = "s2";
    variants[2].operation = "echo";
    variants[3].toolName = "Bash";
    variants[4].shellCommand = "echo hi";
    variants[5].summary = "s";
    variants[6].filePaths = {"f"};
    // A present but empty list differs from an absent one, so equality must not treat the two
    // alike.
    variants[7].proposedChanges = std::vector<ApprovalFileChange>{};
    variants[8].requestedAt = Date{1};
    variants[9].whereToGo = SessionLocation{.workingDirectory = url("file:///w")};
    variants[10].answerable = true;
    variants[11].filePathsVerified = true;
    variants[12].oneTapWithheld = "w";
    variants[13].classifiedOperation = "c";
    variants[14].answeredInTerminal = true;
    for (std::size_t index = 0; index < variants.size(); ++index) EXPECT_NE(variants[index], base) << index;
}

// A location's own host and root win over the given ones, and each is decided separately. The
// pane, surface and editor thread must come through unchanged.
TEST(SessionLocation, WithFallbacksFillsOnlyWhatIsMissing) {
    const SessionHost givenHost{.bundleIdentifier = "given"};
    const SessionHost ownHost{.bundleIdentifier = "own"};
    const sys::Url givenRoot = url("file:///given");
    const sys::Url ownRoot = url("file:///own");
    const SessionLocation bare{.workingDirectory = url("file:///w"),
                               .paneIdentifier = "p",
                               .surface = "s",
                               .editorThreadURL = url("vscode://thread/1")};
    SessionLocation complete = bare;
    complete.host = ownHost;
    complete.repositoryRoot = ownRoot;

    // Both values are already there, so the given ones must have no effect.
    EXPECT_EQ(complete.withFallbacks(givenHost, givenRoot), complete);
    EXPECT_EQ(complete.withFallbacks(std::nullopt, std::nullopt), complete);
    // Absent fallbacks leave the gaps open and do not fail.
    EXPECT_EQ(bare.withFallbacks(std::nullopt, std::nullopt), bare);

    SessionLocation filled = bare;
    filled.host = givenHost;
    filled.repositoryRoot = givenRoot;
    EXPECT_EQ(bare.withFallbacks(givenHost, givenRoot), filled);

    // Has its own host but no root, so it takes just the root. This would fail if the fallbacks
    // were applied as a pair.
    SessionLocation onlyRoot = bare;
    onlyRoot.host = ownHost;
    SessionLocation expected = onlyRoot;
    expected.repositoryRoot = givenRoot;
    EXPECT_EQ(onlyRoot.withFallbacks(givenHost, givenRoot), expected);
}

TEST(SessionLocation, GoldenJsonAndUrlFailures) {
    // The %20 escape is written as it stands, not decoded to a space.
    expectGolden(SessionLocation{.workingDirectory = url("file:///home/me/a%20b")},
                 R"({"workingDirectory":"file:\/\/\/home\/me\/a%20b"})");
    expectGolden(
        SessionLocation{.workingDirectory = url("file:///w"),
                        .host = SessionHost{.bundleIdentifier = "org.gnome.Terminal.desktop"},
                        .repositoryRoot = url("file:///"),
                        .paneIdentifier = "%3",
                        .surface = "Antigravity conversation 12345678",
                        .editorThreadURL = url("vscode://thread?id=1")},
        R"({"workingDirectory":"file:\/\/\/w","host":{"bundleIdentifier":"org.gnome.Terminal.desktop"},)"
        R"("repositoryRoot":"file:\/\/\/","paneIdentifier":"%3",)"
        R"("surface":"Antigravity conversation 12345678","editorThreadURL":"vscode:\/\/thread?id=1"})");

    EXPECT_EQ(decodingFailureKind<SessionLocation>(R"({})"), DecodingError::Kind::keyNotFound);
    // The message starts with the key that failed, which tells a bad working directory from a bad
    // repository root.
    EXPECT_EQ(decodingFailure<SessionLocation>(R"({"workingDirectory":"not a url"})"),
              "workingDirectory: Invalid URL string.");
    // A bare path such as /w is refused because it has no scheme, even for an optional key. The
    // working directory here has plain slashes and is accepted, so reading does not need the
    // escaped form that the writer produces.
    EXPECT_EQ(decodingFailure<SessionLocation>(R"({"workingDirectory":"file:///w","repositoryRoot":"/w"})"),
              "repositoryRoot: Invalid URL string.");
}

TEST(ApprovalDecision, GoldenJsonAndCaseKeyRules) {
    expectGolden(ApprovalDecision{ApprovalDecision::Approve{}}, R"({"approve":{}})");
    expectGolden(ApprovalDecision{ApprovalDecision::Deny{"not now"}}, R"({"deny":{"reason":"not now"}})");
    // Two denials are equal only if their reasons are too; the same case is not enough.
    EXPECT_NE(ApprovalDecision{ApprovalDecision::Deny{"a"}}, ApprovalDecision{ApprovalDecision::Deny{"b"}});
    // Unknown keys are ignored when the case is looked up, so "later" does not count and approve
    // is the one key found.
    EXPECT_EQ(json::decode<ApprovalDecision>(json::parseJson(R"({"later":1,"approve":{}})")),
              ApprovalDecision{ApprovalDecision::Approve{}});

    // Exactly one known key is required. The first text has two and the others have none, since
    // "allow" is not a known case; all three give the same message.
    for (const char* text : {R"({"approve":{},"deny":{"reason":"x"}})", R"({})", R"({"allow":{}})"}) {
        EXPECT_EQ(decodingFailure<ApprovalDecision>(text), "Invalid number of keys found, expected one.")
            << text;
    }
    // Once the case is chosen, its content is checked: deny needs a reason, and even approve,
    // which carries nothing, needs an object as its value.
    EXPECT_EQ(decodingFailureKind<ApprovalDecision>(R"({"deny":{}})"), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(decodingFailureKind<ApprovalDecision>(R"({"approve":true})"),
              DecodingError::Kind::typeMismatch);
}

TEST(ApprovalResolution, GoldenJsonForEveryCase) {
    using R = ApprovalResolution;
    // Cases without data are written with an empty object. The status has no name of its own and
    // is stored under "_0". It appears with two values, so the comparison below also covers one
    // case with different contents.
    const std::vector<std::pair<R, const char*>> cases = {
        {R{R::PassedThrough{}}, R"({"passedThrough":{}})"},
        {R{R::TimedOut{}}, R"({"timedOut":{}})"},
        {R{R::Relinquished{}}, R"({"relinquished":{}})"},
        {R{R::Approved{}}, R"({"approved":{}})"},
        {R{R::Denied{}}, R"({"denied":{}})"},
        {R{R::ResolvedElsewhere{}}, R"({"resolvedElsewhere":{}})"},
        {R{R::SessionEnded{}}, R"({"sessionEnded":{}})"},
        {R{R::DeniedByStatus{OwnerStatus::away}}, R"({"deniedByStatus":{"_0":"away"}})"},
        {R{R::DeniedByStatus{OwnerStatus::off}}, R"({"deniedByStatus":{"_0":"off"}})"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        expectGolden(cases[i].first, cases[i].second);
        // Compares each pair in both directions, which makes 72 comparisons for nine values, so
        // two cases that were mixed up would show.
        for (std::size_t j = 0; j < cases.size(); ++j) {
            if (i != j) {
                EXPECT_NE(cases[i].first, cases[j].first) << cases[i].second << " " << cases[j].second;
            }
        }
    }
}

TEST(ApprovalResolution, MalformedJsonFails) {
    EXPECT_EQ(decodingFailure<ApprovalResolution>(R"({"approved":{},"denied":{}})"),
              "Invalid number of keys found, expected one.");
    // "approve" is a key of ApprovalDecision, while this type uses "approved". The near match
    // counts as no known key.
    EXPECT_EQ(decodingFailure<ApprovalResolution>(R"({"approve":{}})"),
              "Invalid number of keys found, expected one.");
    EXPECT_EQ(decodingFailureKind<ApprovalResolution>(R"({"deniedByStatus":{}})"),
              DecodingError::Kind::keyNotFound);
    // "asleep" has the right type but names no status, so the error is dataCorrupted and not
    // typeMismatch.
    EXPECT_EQ(decodingFailureKind<ApprovalResolution>(R"({"deniedByStatus":{"_0":"asleep"}})"),
              DecodingError::Kind::dataCorrupted);
    // The outermost value must be an object; an array that holds a valid case name is refused as a
    // wrong type.
    EXPECT_EQ(decodingFailureKind<ApprovalResolution>(R"(["approved"])"), DecodingError::Kind::typeMismatch);
}

}  // namespace
}  // namespace glim
