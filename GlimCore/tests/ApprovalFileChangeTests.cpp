/*
 * Pins the JSON form of a file change in both directions, its equality, and the errors that
 * malformed input raises. Text goes through parseJson and then decode, so the failures checked
 * here are about shape and not syntax. The round trip compares exact text on the way out and whole
 * values on the way back.
 */
#include "GlimCore/Model/ApprovalFileChange.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {
namespace {

ApprovalFileChange decodeChange(std::string_view text) {
    return json::decode<ApprovalFileChange>(json::parseJson(text));
}

TEST(ApprovalFileChange, GoldenJsonRoundTripsAndLeavesAbsentFieldsOut) {
    struct Case {
        ApprovalFileChange change;
        const char* json;
    };
    // The strings fix key order, the escaped slash and the omission of empty optionals.
    // 9007199254740993 is 2^53 + 1, which a double would turn into 9007199254740992, so the counts
    // must stay integers throughout; -1 shows that no range check is applied.
    const std::vector<Case> cases = {
        {{"src/a.c", ApprovalFileChange::Format::diff, "+x\n-y\n z", 1, 1, "note"},
         R"({"path":"src\/a.c","format":"diff","preview":"+x\n-y\n z","additions":1,"deletions":1,"note":"note"})"},
        {{"b.txt", ApprovalFileChange::Format::contents, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt},
         R"({"path":"b.txt","format":"contents"})"},
        {{"big", ApprovalFileChange::Format::diff, std::nullopt, 9007199254740993, -1, std::nullopt},
         R"({"path":"big","format":"diff","additions":9007199254740993,"deletions":-1})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::writeJson(toJson(c.change)), c.json);
        EXPECT_EQ(decodeChange(c.json), c.change) << c.json;
    }
}

TEST(ApprovalFileChange, EqualityComparesEveryField) {
    const ApprovalFileChange base{"p", ApprovalFileChange::Format::diff, "x", 1, 2, "n"};
    // Six copies, each changed in one place, so a field left out of the comparison makes its own
    // copy equal to the base.
    std::vector<ApprovalFileChange> variants(6, base);
    variants[0].path = "q";
    variants[1].format = ApprovalFileChange::Format::contents;
    variants[2].preview.reset();
    variants[3].additions = 3;
    variants[4].deletions.reset();
    variants[5].note = "m";
    EXPECT_EQ(base, ApprovalFileChange(base));
    for (const ApprovalFileChange& variant : variants) EXPECT_NE(variant, base);
}

TEST(ApprovalFileChange, MalformedJsonFailsWithDecodingError) {
    struct Case {
        const char* json;
        DecodingError::Kind kind;
    };
    // A missing key and a null value are different kinds. An unknown format text, even one wrong
    // only in case, is corrupted data, while 1.5 is a type mismatch and is not rounded.
    const std::vector<Case> cases = {
        {R"({"format":"diff"})", DecodingError::Kind::keyNotFound},
        {R"({"path":"p"})", DecodingError::Kind::keyNotFound},
        {R"({"path":"p","format":"Diff"})", DecodingError::Kind::dataCorrupted},
        {R"({"path":"p","format":1})", DecodingError::Kind::typeMismatch},
        {R"({"path":null,"format":"diff"})", DecodingError::Kind::valueNotFound},
        {R"({"path":"p","format":"diff","additions":1.5})", DecodingError::Kind::typeMismatch},
        {R"({"path":"p","format":"diff","deletions":"2"})", DecodingError::Kind::typeMismatch},
        {R"({"path":"p","format":"diff","preview":[]})", DecodingError::Kind::typeMismatch},
        {R"(["p","diff"])", DecodingError::Kind::typeMismatch},
    };
    for (const Case& c : cases) {
        try {
            // A normal return reaches the failure on the next line, which does not stop the loop,
            // so the remaining cases still run.
            decodeChange(c.json);
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.json << ": " << error.description();
        }
    }
    try {
        decodeChange(R"({"path":"p","format":"patch"})");
        ADD_FAILURE() << "decoded an unknown format";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.path(), "format");
        EXPECT_EQ(error.message(), "Cannot initialize Format from invalid String value patch");
    }
    try {
        // Both required keys are absent, so this also pins that path is looked up before format.
        decodeChange("{}");
        ADD_FAILURE() << "decoded an empty object";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.key(), "path");
    }
}

}  // namespace
}  // namespace glim
