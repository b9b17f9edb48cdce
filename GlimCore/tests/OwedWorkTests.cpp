/*
 * Checks that decoding an OwedWork refuses a missing key or a value of the wrong type, with a
 * message that names the key.
 */
#include "GlimCore/Model/OwedWork.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {
namespace {

TEST(OwedWork, BothKeysAreRequired) {
    struct Case {
        const char* json;
        const char* description;
    };
    // Each row spoils one key. The row with 1.5 shows that a fraction is refused and not rounded.
    for (const Case& c : std::vector<Case>{
             {R"({"deniedOperations":[]})", "No value for the key \"declinedQuestions\"."},
             {R"({"declinedQuestions":1})", "No value for the key \"deniedOperations\"."},
             {R"({"deniedOperations":"ls","declinedQuestions":1})",
              "The value at deniedOperations is not an array."},
             {R"({"deniedOperations":[],"declinedQuestions":1.5})",
              "The value at declinedQuestions is not a 64-bit integer."},
         }) {
        try {
            json::decode<OwedWork>(json::parseJson(c.json));
            // Reached only if decoding did not throw. Without it such a row would pass unnoticed,
            // since the comparison sits in the catch block.
            ADD_FAILURE() << "decoded: " << c.json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.description(), c.description) << c.json;
        }
    }
}

}  // namespace
}  // namespace glim
