/*
 * Fixes the text, equality, hashing and ordering of the identifier types, with most of the
 * attention on SessionID. Its order must match a byte-wise comparison of its "harness:native"
 * text, yet two sessions with the same text and different parts must stay distinct. The tests
 * first settle the text form, then use it as the yardstick for the comparison operators, on a
 * hand-picked list and then on every pair of a larger table.
 */
#include "GlimCore/Model/Identifiers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

namespace glim {
namespace {

TEST(Identifiers, TextForms) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The separator is written even when a side is empty, so an empty harness and native give ":".
    // Colons inside the native part are not escaped, which means the text can't always be split
    // back into its parts. A room uses "#" between floor and room instead.
    const Case cases[] = {
        {HarnessID{"claude-code"}.description(), "claude-code"},
        {SessionID{{"codex"}, "abc-123"}.description(), "codex:abc-123"},
        {SessionID{{"pi"}, ""}.description(), "pi:"},
        {SessionID{{"pi"}, "a:b:c"}.description(), "pi:a:b:c"},
        {SessionID{{""}, ""}.description(), ":"},
        {RoomRef{{"/work/app"}, RoomID::breakRoom()}.description(), "/work/app#break-room"},
        {RoomID::myOffice().description(), "my-office"},
        {RoomID::meterRoom().description(), "meter-room"},
        {SpriteVariantID::neutral().description(), "neutral"},
        {ApprovalID{""}.description(), ""},
        {InputRequestID{"q-1"}.description(), "q-1"},
        {FloorID{"/tmp/x"}.description(), "/tmp/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Identifiers, EqualityIsByFieldsAndBytes) {
    EXPECT_EQ((SessionID{{"codex"}, "s1"}), (SessionID{{"codex"}, "s1"}));
    EXPECT_NE((SessionID{{"codex"}, "s1"}), (SessionID{{"pi"}, "s1"}));
    EXPECT_NE((RoomRef{{"f"}, {"a"}}), (RoomRef{{"f"}, {"b"}}));
    // Canonically equivalent but differently encoded texts are different identifiers.
    EXPECT_NE(HarnessID{"\xC3\xA9"}, HarnessID{"e\xCC\x81"});
}

TEST(Identifiers, SessionsWithTheSameNativeIdentifierAreDistinctKeys) {
    // Three entries with one repeat leave two keys. The unordered set exercises hash and equality,
    // the ordered one the comparison, and both must agree on what a duplicate is.
    std::unordered_set<SessionID> hashed{{{"codex"}, "x"}, {{"pi"}, "x"}, {{"codex"}, "x"}};
    std::set<SessionID> sorted{{{"codex"}, "x"}, {{"pi"}, "x"}, {{"codex"}, "x"}};
    EXPECT_EQ(hashed.size(), 2u);
    EXPECT_EQ(sorted.size(), 2u);
    // Equal texts from different parts stay distinct too.
    std::set<SessionID> colons{{{"a:b"}, "c"}, {{"a"}, "b:c"}};
    // Both sessions read "a:b:c". An ordered set merges keys when neither sorts before the other,
    // so comparing texts alone would leave one entry here; the parts have to break the tie.
    EXPECT_EQ(colons.size(), 2u);
    EXPECT_EQ(std::hash<SessionID>{}({{"codex"}, "x"}), std::hash<SessionID>{}({{"codex"}, "x"}));
}

TEST(Identifiers, SessionOrderFollowsTheTextForm) {
    // Comparing field by field would get this list wrong. "a" sorts before "a-b" as a harness, but
    // as texts "a-b:c" comes before "a:z", because "-" is a lower byte than ":". Digits compare as
    // characters, so "10" precedes "2". Bytes above 0x7F sort last, as unsigned values.
    std::vector<SessionID> sessions = {
        {{"a"}, "z"},
        {{"a-b"}, "c"},
        {{"claude-code"}, "2"},
        {{"claude-code"}, "10"},
        {{"a"}, ""},
        {{"\xC3\xA9"}, "x"},
        {{"Z"}, "1"},
        {{"a:b"}, "c"},
        {{"a"}, "b:c"},
        {{"codex"}, "abc"},
        {{"codex"}, "\xC3\xA9"},
        {{"codex"}, "Zed"},
        {{"codex"}, "ab"},
        {{"codex"}, "\x7F"},
        {{"codex"}, "\xFF"},
        {{"codex"}, "abd"},
    };
    std::vector<SessionID> byOperator = sessions;
    std::sort(byOperator.begin(), byOperator.end());
    std::vector<SessionID> byText = sessions;
    // The reference order, taken straight from the texts and independent of the operator being
    // tested.
    std::stable_sort(byText.begin(), byText.end(), [](const SessionID& l, const SessionID& r) {
        return l.description() < r.description();
    });
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        // Texts are compared rather than sessions, because the two that read "a:b:c" tie in the
        // reference sort and may come out in either order.
        EXPECT_EQ(byOperator[i].description(), byText[i].description()) << i;
    }
}

// Every pair of a table of harnesses and natives: lengths on both sides of the word sizes,
// prefixes, high and zero bytes, and colons that make different parts spell the same text.
TEST(Identifiers, EveryPairOfSessionsComparesLikeTheirTexts) {
    const std::vector<std::string> harnesses = {"",
                                                "a",
                                                "pi",
                                                "codex",
                                                "codey",
                                                "zcode",
                                                "a:b",
                                                "claude-c",
                                                "claude-code",
                                                "claude-code:x",
                                                "antigravity-long",
                                                "antigravity-longer",
                                                "\xC3\xA9",
                                                "\xFF"};
    // Near-identical values differ in the last byte or stop one byte short, which catches a
    // comparison that looks at whole blocks and mishandles the tail. The explicit length 9 keeps
    // the zero byte and what follows it; a plain literal would end at "abc".
    const std::vector<std::string> natives = {"",
                                              "1",
                                              "b:c",
                                              "s100",
                                              "s101",
                                              "s1000",
                                              "abcdefg",
                                              "abcdefgh",
                                              "abcdefgi",
                                              std::string("abc\0defgh", 9),
                                              "0199a6c5-1f2e-7d31-9a4b-2b8c0d9e1f30",
                                              "0199a6c5-1f2e-7d31-9a4b-2b8c0d9e1f31",
                                              "0199a6c5-1f2e-7d31-9a4b-2b8c0d9e1f3",
                                              "\x7F",
                                              "\x80zz"};
    std::vector<SessionID> sessions;
    // 14 harnesses and 15 natives give 210 sessions, so the loops below check 44,100 ordered
    // pairs, including each session against itself and each pair in both directions.
    for (const auto& harness : harnesses) {
        for (const auto& native : natives) sessions.push_back({{harness}, native});
    }
    for (const auto& left : sessions) {
        for (const auto& right : sessions) {
            // Texts decide; identities whose texts coincide order by their parts.
            int expected = left.description().compare(right.description());
            // The harness is consulted only when the full texts are equal, and the native only
            // after that. The result stays 0 only for identical parts.
            if (expected == 0) expected = left.harness.rawValue.compare(right.harness.rawValue);
            if (expected == 0) expected = left.native.compare(right.native);
            const auto order = left <=> right;
            // Only the sign matters, since compare promises no particular magnitude. Together with
            // the next check this settles less, equal and greater.
            ASSERT_EQ(order < 0, expected < 0) << left.description() << " " << right.description();
            ASSERT_EQ(order == 0, expected == 0) << left.description() << " " << right.description();
            // Equality is checked against the parts separately, so it can't drift from the
            // ordering: a set and a hash set would otherwise disagree about duplicates.
            ASSERT_EQ(left == right, left.harness == right.harness && left.native == right.native)
                << left.description() << " " << right.description();
        }
    }
}

}  // namespace
}  // namespace glim
