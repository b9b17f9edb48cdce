/*
 * Checks that PendingRequest, a variant of an approval and an input request, answers the shared
 * questions from whichever payload it holds, and that PendingRequestID keeps the two kinds apart.
 * approval() and question() build a fresh value at each call with the same raw ID, session and
 * time, so a difference between them comes from the case or the rest of the payload. The JSON
 * tests pin the stored text and the errors for text that does not fit it.
 */
#include "GlimCore/Model/PendingRequest.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "GlimCore/tests/GoldenJson.hpp"

namespace glim {
namespace {

using testing::decodingFailure;
using testing::expectGolden;

const SessionID session{{"codex"}, "s"};
// Ten hours of 3600 seconds give 36000, the number that also appears as requestedAt in the JSON
// below.
const Date tenOClock = Date{36000};

PendingRequest approval() {
    return {
        ApprovalRequest{.id = {"a-17"},
                        .session = session,
                        .operation = "ls",
                        .requestedAt = tenOClock,
                        .whereToGo = SessionLocation{.workingDirectory = sys::parseUrl("file:///w").value()},
                        .answerable = true}};
}

// Leaves out whereToGo and answerable, so the accessors are also tested on an absent place and on
// the default false.
PendingRequest question() {
    return {InputRequest{.id = {"a-17"}, .session = session, .requestedAt = tenOClock, .blocking = true}};
}

TEST(PendingRequest, AccessorsAnswerFromEitherPayload) {
    const PendingRequest a = approval();
    const PendingRequest q = question();
    EXPECT_EQ(a.id(), PendingRequestID{ApprovalID{"a-17"}});
    EXPECT_EQ(q.id(), PendingRequestID{InputRequestID{"a-17"}});
    EXPECT_EQ(a.session(), session);
    EXPECT_EQ(q.session(), session);
    EXPECT_EQ(a.requestedAt(), tenOClock);
    EXPECT_TRUE(a.answerable());
    EXPECT_FALSE(q.answerable());
    EXPECT_TRUE(a.whereToGo().has_value());
    EXPECT_FALSE(q.whereToGo().has_value());
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(a.approvalRequest(), nullptr);
    EXPECT_EQ(a.approvalRequest()->operation, "ls");
    EXPECT_EQ(a.inputRequest(), nullptr);
    EXPECT_EQ(q.approvalRequest(), nullptr);
    ASSERT_NE(q.inputRequest(), nullptr);
    EXPECT_TRUE(q.inputRequest()->blocking);
    EXPECT_FALSE(a.isInput());
    EXPECT_TRUE(q.isInput());
}

TEST(PendingRequest, WaitTimeIsSignedSecondsFromTheRequest) {
    EXPECT_EQ(approval().waitTime(tenOClock.advanced(30)), 30);
    // A time before the request is not clamped to zero: 35940 - 36000 = -60.
    EXPECT_EQ(question().waitTime(tenOClock.advanced(-60)), -60);
    EXPECT_EQ(approval().waitTime(tenOClock), 0);
}

TEST(PendingRequest, EqualityComparesTheCaseAndTheWholePayload) {
    EXPECT_EQ(approval(), approval());
    EXPECT_NE(approval(), question());
    PendingRequest moved = approval();
    // One optional field is enough to break equality, while the ID stays the same; equal IDs
    // therefore do not mean equal requests.
    std::get<ApprovalRequest>(moved.value).whereToGo.reset();
    EXPECT_NE(moved, approval());
    EXPECT_EQ(moved.id(), approval().id());
}

TEST(PendingRequest, GoldenJsonWrapsThePayloadUnderItsCase) {
    // Empty lists and false flags are written out, but an absent optional such as proposedChanges
    // gets no key. Slashes in the URL are stored escaped.
    expectGolden(
        approval(),
        R"({"approval":{"_0":{"id":{"rawValue":"a-17"},"session":{"harness":{"rawValue":"codex"},"native":"s"},)"
        R"("operation":"ls","filePaths":[],"requestedAt":36000,"whereToGo":{"workingDirectory":"file:\/\/\/w"},)"
        R"("answerable":true}}})");
    expectGolden(
        question(),
        R"({"input":{"_0":{"id":{"rawValue":"a-17"},"session":{"harness":{"rawValue":"codex"},"native":"s"},)"
        R"("questions":[],"requestedAt":36000,"answerable":false,"blocking":true}}})");
    // The keys are counted before the payloads are read: both payloads are incomplete here, yet
    // the error is about the number of keys.
    EXPECT_EQ(decodingFailure<PendingRequest>(R"({"approval":{"_0":{}},"input":{"_0":{}}})"),
              "Invalid number of keys found, expected one.");
    EXPECT_EQ(decodingFailure<PendingRequest>(R"({"input":{}})"), "No value for the key \"_0\" at input.");
}

TEST(PendingRequestID, KindsStayApartInSetsButPrintAlike) {
    const PendingRequestID a{ApprovalID{"x"}};
    const PendingRequestID q{InputRequestID{"x"}};
    EXPECT_NE(a, q);
    EXPECT_EQ(a.description(), "x");
    EXPECT_EQ(q.description(), "x");
    // Three elements go in, but the repeated approval ID collapses, leaving 2.
    EXPECT_EQ(std::unordered_set<PendingRequestID>({a, q, PendingRequestID{ApprovalID{"x"}}}).size(), 2u);
    // The ordering has to look at the kind as well; if neither ID came before the other, the set
    // would keep just one.
    EXPECT_EQ(std::set<PendingRequestID>({a, q}).size(), 2u);
    // The kind has to go into the hash, since the text is the same for both.
    EXPECT_NE(std::hash<PendingRequestID>{}(a), std::hash<PendingRequestID>{}(q));
}

TEST(PendingRequestID, StoredJsonForm) {
    expectGolden(PendingRequestID{ApprovalID{"a-1"}}, R"({"approval":{"_0":{"rawValue":"a-1"}}})");
    expectGolden(PendingRequestID{InputRequestID{"q-1"}}, R"({"input":{"_0":{"rawValue":"q-1"}}})");
    // An unknown key is ignored and not counted, so one known key remains and decoding succeeds.
    EXPECT_EQ(
        json::decode<PendingRequestID>(json::parseJson(R"({"other":{},"input":{"_0":{"rawValue":"q-1"}}})")),
        PendingRequestID{InputRequestID{"q-1"}});
    // The known keys number two, none and none in these texts, and each count other than one gives
    // the same message.
    for (const char* text : {R"({"approval":{"_0":{"rawValue":"q"}},"input":{"_0":{"rawValue":"q"}}})",
                             R"({})", R"({"question":{"_0":{"rawValue":"q"}}})"}) {
        EXPECT_EQ(decodingFailure<PendingRequestID>(text), "Invalid number of keys found, expected one.")
            << text;
    }
    // The key count is right here, so decoding gets as far as the payload and fails on a string
    // where an object is expected.
    EXPECT_EQ(testing::decodingFailureKind<PendingRequestID>(R"({"approval":{"_0":"a-1"}})"),
              DecodingError::Kind::typeMismatch);
}

}  // namespace
}  // namespace glim
