#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <gtest/gtest.h>

#include <set>

namespace glim {
namespace {

TEST(Date, ConvertsBetweenReferenceAndUnixEpochs) {
    EXPECT_EQ(Date::fromUnixSeconds(978307200.0).secondsSinceReferenceDate, 0.0);
    const Date date{800000000.25};
    EXPECT_DOUBLE_EQ(Date::fromSystemClock(date.systemClock()).secondsSinceReferenceDate, 800000000.25);
    EXPECT_LT(Date{1}, Date{2});
    EXPECT_DOUBLE_EQ(Date{10}.secondsSince(Date{4}), 6);
}

TEST(UUID, RandomIsVersionFourAndUpperCaseHyphenated) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string text = UUID::random().uuidString();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(UUID, NameBasedIsVersionFiveAsOtherImplementationsComputeIt) {
    // Values from an independent implementation of the same layout.
    const UUID dns = *UUID::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(UUID::nameBased(dns, "python.org").uuidString(), "886313E1-3B8A-5372-9B90-0C9AEE199E5D");
    EXPECT_EQ(UUID::nameBased(dns, "").uuidString(), "4EBD0208-8328-5D69-8C44-EC50939C0967");
    EXPECT_NE(UUID::nameBased(dns, "a"),
              UUID::nameBased(*UUID::parse("6ba7b811-9dad-11d1-80b4-00c04fd430c8"), "a"));
}

TEST(UUID, ParsesEitherCaseAndRejectsMalformedText) {
    const auto upper = UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const auto lower = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F"}) {
        EXPECT_FALSE(UUID::parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace glim
