/*
 * Checks SHA-256 over memory, streams and files, and the Base64 and hex text forms, against known
 * vectors. One table of inputs and digests serves both the in-memory and the file tests.
 */
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Crypto/Base64.hpp"
#include "GlimSystem/Crypto/Hex.hpp"
#include "GlimSystem/Crypto/Sha256.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

struct DigestVector {
    std::string input;
    const char* hex;
};

// The file tests pick entries 0 and 3 by index, so the order matters. The third input is 56 bytes
// long: with one padding byte and the 8-byte length it needs 65, which spills into a second
// 64-byte block.
const DigestVector digestVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, MatchesPublishedVectorsWholeAndInPieces) {
    for (const auto& [input, hex] : digestVectors) {
        EXPECT_EQ(hexEncode(sha256(input)), hex) << input.substr(0, 16);
        // Uneven piece sizes cross the 64-byte block boundary at different offsets.
        Sha256 hasher;
        // Pieces run 1, 4, 13, 40, 121 and so on, from 1 to 1000, so the loop always advances. The
        // old piece is added to offset before the next is computed, and substr cuts the last one
        // short: "abc" goes in as 1 and 2 bytes. Empty input makes no update at all.
        for (std::size_t offset = 0, piece = 1; offset < input.size();
             offset += piece, piece = piece * 3 % 1000 + 1) {
            hasher.update(std::string_view(input).substr(offset, piece));
        }
        EXPECT_EQ(hexEncode(hasher.finish()), hex) << input.substr(0, 16);
    }
}

TEST(Sha256, FinishStartsOver) {
    Sha256 hasher;
    hasher.update("ignored");
    // The digest is dropped; the call matters because it must clear the state, or "ignored" would
    // leak into the next digest.
    hasher.finish();
    hasher.update("abc");
    EXPECT_EQ(hexEncode(hasher.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class Sha256FileTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory temporary_{"glim-digest"};
    // Refers into temporary_, which must stay declared first because members are initialised in
    // order.
    const std::string& directory_ = temporary_.path();
};

TEST_F(Sha256FileTest, HashesFilesOfManyChunksAndEmptyFiles) {
    const std::string large = directory_ + "/large";
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // they are hashed.
    std::ofstream(large) << digestVectors[3].input;
    EXPECT_EQ(hexEncode(sha256File(large)), digestVectors[3].hex);

    const std::string empty = directory_ + "/empty";
    // Braces are needed: with parentheses this would declare a variable named empty instead of
    // creating the file.
    std::ofstream{empty};
    EXPECT_EQ(hexEncode(sha256File(empty)), digestVectors[0].hex);
}

TEST_F(Sha256FileTest, ReportsMissingFilesAndDirectories) {
    try {
        sha256File(directory_ + "/missing");
        FAIL() << "no error for a missing file";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    // Linux lets a directory be opened for reading and fails the read, so an error after a
    // successful open must be reported too.
    try {
        sha256File(directory_);
        FAIL() << "no error for a directory";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), EISDIR);
    }
}

TEST(Base64, EncodesAndDecodesPublishedVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), plain) << encoded;
    }
    // Covers every byte value, including zero, which would end a C string early.
    const std::string allBytes = [] {
        std::string bytes;
        for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
        return bytes;
    }();
    EXPECT_EQ(base64Decode(base64Encode(allBytes)), allBytes);
    EXPECT_EQ(base64Encode(sha256("")), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

// Decoding is strict. "Zh==" and "Zm9=" have the right length but set bits that the padding leaves
// unused: h is 33, binary 100001, and its low four bits must be zero. The others have missing,
// early or excess padding, text after the padding, whitespace, or a character of the URL-safe
// alphabet.
TEST(Base64, RejectsMalformedText) {
    for (const char* bad :
         {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm 9", "Zm9-", "=Zm9"}) {
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
    }
}

TEST(Hex, IsLowerCaseTwoDigitsPerByte) {
    // The length is given because the first byte is zero and would otherwise end the literal.
    EXPECT_EQ(hexEncode(std::string_view("\x00\x0f\xa0\xff", 4)), "000fa0ff");
    EXPECT_EQ(hexEncode(std::string_view()), "");
}

}  // namespace
}  // namespace glim::sys
