/*
 * Checks how version texts are parsed, compared and ordered as releases. Parsing yields numeric
 * components, prerelease identifiers and the text as read; comparison uses the first two and
 * leaves the text out. A text that breaks the grammar gives an empty optional, which is why the
 * later tests dereference the result only for texts known to be valid.
 */
#include "GlimCore/Adapters/CLIRelease.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(CLIRelease, ParsesExactlySemanticVersions) {
    struct Case {
        const char* text;
        std::vector<std::int64_t> components;
        std::vector<std::string> prerelease;
    };
    // The first hyphen opens the prerelease and later ones belong to it, so 1.2.3-- yields the
    // identifier "-". A leading zero is accepted in 0a, which is not a number, and in build
    // metadata such as 001, which survives only in the description. The last case is the largest
    // signed 64-bit value.
    const Case accepted[] = {
        {"1.2.3", {1, 2, 3}, {}},
        {"0.0.0", {0, 0, 0}, {}},
        {"10.20.30", {10, 20, 30}, {}},
        {"1.2.3-rc-1", {1, 2, 3}, {"rc-1"}},
        {"1.2.3-0a", {1, 2, 3}, {"0a"}},
        {"1.2.3-0", {1, 2, 3}, {"0"}},
        {"1.2.3-alpha.1.x-y", {1, 2, 3}, {"alpha", "1", "x-y"}},
        {"1.2.3--", {1, 2, 3}, {"-"}},
        {"1.2.3+001", {1, 2, 3}, {}},
        {"1.2.3-beta.2+build.7.sha-5114f85", {1, 2, 3}, {"beta", "2"}},
        {"1.2.3-beta+exp-1", {1, 2, 3}, {"beta"}},
        {"9223372036854775807.0.0", {9223372036854775807, 0, 0}, {}},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.text);
        const std::optional<CLIRelease> release = CLIRelease::parse(c.text);
        ASSERT_TRUE(release);
        EXPECT_EQ(release->components, c.components);
        EXPECT_EQ(release->prerelease, c.prerelease);
        EXPECT_EQ(release->description, c.text);
    }
    // Among the refused texts are numbers with leading zeros, in the components and in the
    // prerelease (01), surrounding spaces, a second plus sign, and components one past the signed
    // 64-bit range or far beyond it, which must not wrap around.
    for (const char* text : {"",
                             "1.2",
                             "1.2.3.4",
                             "01.2.3",
                             "1.02.3",
                             "1.2.03",
                             "v1.2.3",
                             " 1.2.3",
                             "1.2.3 ",
                             "1.2.3-",
                             "1.2.3+",
                             "1.2.3-01",
                             "1.2.3-rc..1",
                             "1.2.3-rc.",
                             "1.2.3+build..1",
                             "1.2.3+build+more",
                             "1.2.3-rc_1",
                             "1..3",
                             "1.2.x",
                             "-1.2.3",
                             "1.-2.3",
                             "+1.2.3",
                             "1.2.3-é",
                             "9223372036854775808.0.0",
                             "1.2.99999999999999999999"}) {
        EXPECT_FALSE(CLIRelease::parse(text)) << text;
    }
}

TEST(CLIRelease, ReleaseFromNumbersSpellsThemOut) {
    const CLIRelease minimum = CLIRelease::release(2, 1, 325);
    EXPECT_EQ(minimum.description, "2.1.325");
    EXPECT_EQ(minimum.components, (std::vector<std::int64_t>{2, 1, 325}));
    EXPECT_TRUE(minimum.prerelease.empty());
    // Comparing the optional with a plain value also fails when parsing gave nothing.
    EXPECT_EQ(CLIRelease::parse("2.1.325"), minimum);
}

TEST(CLIRelease, EqualityIgnoresTheTextRead) {
    EXPECT_EQ(*CLIRelease::parse("1.2.3+001"), *CLIRelease::parse("1.2.3"));
    EXPECT_EQ(*CLIRelease::parse("1.2.3-rc.1+a"), *CLIRelease::parse("1.2.3-rc.1+b"));
    EXPECT_NE(*CLIRelease::parse("1.2.3-rc.1"), *CLIRelease::parse("1.2.3"));
    // Equality and order have to agree: two releases that differ only in build metadata are equal,
    // so neither is less than the other.
    EXPECT_FALSE(*CLIRelease::parse("1.2.3+001") < *CLIRelease::parse("1.2.3"));
    EXPECT_TRUE(*CLIRelease::parse("1.2.3+001") <= *CLIRelease::parse("1.2.3"));
}

// Numeric identifiers compare by value, so 9 comes before 10 and beta.2 before beta.11, even for
// runs of nines too long for 64 bits. Numbers sort below words, upper case below lower case, a
// shorter identifier list below its extension, and a prerelease below its release. The loops check
// every pair in both directions, so a new entry must go in at its exact place.
TEST(CLIRelease, OrdersByPrecedence) {
    // Each is lower than every one after it.
    const char* ascending[] = {
        "0.9.9",
        "1.0.0-0",
        "1.0.0-9",
        "1.0.0-10",
        "1.0.0-9999999999999999999999",
        "1.0.0-99999999999999999999999",
        "1.0.0-A",
        "1.0.0-Z",
        "1.0.0-a",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "1.9.0",
        "1.10.0",
        "1.10.1",
        "2.0.0",
        "9223372036854775807.0.0",
    };
    constexpr std::size_t count = std::size(ascending);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            const CLIRelease left = *CLIRelease::parse(ascending[i]);
            const CLIRelease right = *CLIRelease::parse(ascending[j]);
            EXPECT_EQ(left < right, i < j) << ascending[i] << " < " << ascending[j];
            EXPECT_EQ(left == right, i == j) << ascending[i] << " == " << ascending[j];
        }
    }
}

TEST(CLIRelease, ComponentListsOfOtherLengthsCompareShorterFirst) {
    // Built by hand because parsing refuses a text with two components. With equal leading numbers
    // the shorter list is lower, so 1.2 does not equal 1.2.0.
    const CLIRelease two{{1, 2}, {}, "1.2"};
    const CLIRelease three = CLIRelease::release(1, 2, 0);
    EXPECT_LT(two, three);
    EXPECT_GT(three, two);
}

}  // namespace
}  // namespace glim
