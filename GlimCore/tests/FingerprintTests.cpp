/*
 * Compares fingerprints with known values and checks their shape, repeatability and sensitivity to
 * a trailing space.
 */
#include "GlimCore/Model/Fingerprint.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(Fingerprint, IsStandardBase64OfSha256) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        {std::string("\0\xff", 2), "But9amnuGeX733SQGNPSq/oEvL0TZdsxLrhtxxaTibg="},
    };
    for (const Case& c : cases) {
        const std::string print = fingerprint(c.bytes);
        // A SHA-256 digest has 32 bytes: ten groups of three give 40 characters, and the two bytes
        // left give three more and a single padding sign, 44 in all.
        EXPECT_EQ(print.size(), 44u);
        EXPECT_EQ(print.back(), '=');
        EXPECT_NE(print[42], '=');
        EXPECT_EQ(print, c.expected);
        EXPECT_EQ(fingerprint(c.bytes), print);
    }
    EXPECT_NE(fingerprint("ls -la"), fingerprint("ls -la "));
}

}  // namespace
}  // namespace glim
