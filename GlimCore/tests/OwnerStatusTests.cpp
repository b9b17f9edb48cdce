/*
 * Pins down the fixed tables behind an owner status: its text form, the policy it maps to, and the
 * instruction given for it. The tests call free functions with no store, queue or harness, so each
 * stands alone and can run in any order. Expected values are written out in full, so a changed
 * wording or mapping has to be changed here too.
 */
#include "GlimCore/Model/OwnerStatus.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(OwnerStatus, RawValuesAreExactAndCaseSensitive) {
    // Matched by index to allOwnerStatuses, whose size bounds the loop; a new status needs its
    // text here at the same position.
    const char* expected[] = {"available", "busy", "away", "off"};
    for (std::size_t i = 0; i < allOwnerStatuses.size(); ++i) {
        EXPECT_EQ(toString(allOwnerStatuses[i]), expected[i]);
        EXPECT_EQ(parseOwnerStatus(expected[i]), allOwnerStatuses[i]);
    }
    // Unknown text yields no value rather than a default status.
    EXPECT_FALSE(parseOwnerStatus("Away"));
    EXPECT_FALSE(parseOwnerStatus(""));
    EXPECT_EQ(parseRequestKind("approval"), RequestKind::approval);
    EXPECT_EQ(parseRequestKind("question"), RequestKind::question);
    EXPECT_EQ(toString(RequestKind::question), "question");
    EXPECT_FALSE(parseRequestKind("Question"));
}

TEST(OwnerStatus, PolicyTable) {
    struct Case {
        OwnerStatus status;
        OwnerStatusPolicy policy;
        bool notifies;
        bool declines;
    };
    // Available and busy both hold and differ only in notify; away and off share one policy and
    // differ only in their instruction texts below.
    const Case cases[] = {
        {OwnerStatus::available, {OwnerStatusPolicy::Hold{.notify = true}}, true, false},
        {OwnerStatus::busy, {OwnerStatusPolicy::Hold{.notify = false}}, false, false},
        {OwnerStatus::away, {OwnerStatusPolicy::Decline{}}, false, true},
        {OwnerStatus::off, {OwnerStatusPolicy::Decline{}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.status));
        EXPECT_EQ(policy(c.status), c.policy);
        EXPECT_EQ(notifies(c.status), c.notifies);
        EXPECT_EQ(declines(c.status), c.declines);
    }
    // Shows that equality looks at notify; if it did not, the table could not tell available from
    // busy.
    EXPECT_NE(OwnerStatusPolicy{OwnerStatusPolicy::Hold{.notify = true}},
              OwnerStatusPolicy{OwnerStatusPolicy::Hold{.notify = false}});
}

TEST(OwnerStatus, InstructionTexts) {
    using Text = std::optional<std::string_view>;
    struct Case {
        OwnerStatus status;
        Text approval;
        Text question;
        Text escalated;
    };
    // No value means there is no instruction at all, which differs from an empty string. The
    // escalated text takes no request kind, so approvals and questions share it. The three escaped
    // bytes are a UTF-8 em dash, and the space after them ends the hex escape; a hex digit placed
    // there would be read as part of it.
    const Case cases[] = {
        {OwnerStatus::available, std::nullopt, std::nullopt, std::nullopt},
        {OwnerStatus::busy, std::nullopt, std::nullopt, std::nullopt},
        {OwnerStatus::away,
         "I am away. Continue everything that needs no approval. Re-attempt gated commands only when nothing "
         "else "
         "remains; if denied again, end the turn listing what is owed.",
         "I am away and cannot choose. Do not choose on my behalf. Carry on with whatever needs no answer, "
         "then end "
         "the turn listing the decisions still owed.",
         "Still away \xE2\x80\x94 stop retrying this. End the turn now, listing what is owed."},
        {OwnerStatus::off, "I am done for the day. Stop now and end the turn listing what is owed.",
         "I am done for the day. Stop now and list the decisions you need from me.",
         "Still off \xE2\x80\x94 stop. End the turn now, listing what is owed."},
    };
    for (const Case& c : cases) {
        // Names the status in a failure message, since every row shares the same assertions.
        SCOPED_TRACE(toString(c.status));
        EXPECT_EQ(defaultInstruction(c.status, RequestKind::approval), c.approval);
        EXPECT_EQ(defaultInstruction(c.status, RequestKind::question), c.question);
        EXPECT_EQ(escalatedInstruction(c.status), c.escalated);
    }
}

}  // namespace
}  // namespace glim
