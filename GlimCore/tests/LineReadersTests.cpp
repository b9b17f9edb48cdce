/*
 * Checks how JSONLReader::lines cuts a file into pieces, and that a file it cannot read raises an
 * error instead of looking empty.
 */
#include "GlimCore/Files/JSONLReader.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim {
namespace {

class LineReadersTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory directory_{"glim-lines"};
};

TEST_F(LineReadersTest, JSONLReaderSplitsAtLineFeedsAndDropsEmptyPieces) {
    // The contents are raw bytes, and expected lists the pieces in file order. An empty list
    // stands both for a file without pieces and for one rejected as a whole.
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"blank lines", "\n{\"a\":1}\n\n\n{\"b\":2}\n", {"{\"a\":1}", "{\"b\":2}"}},
        {"no final line feed", "a\nb", {"a", "b"}},
        {"pieces are not trimmed", "  a \t\n", {"  a \t"}},
        {"CRLF endings keep the carriage return", "a\r\nb\r\n", {"a\r", "b\r"}},
        {"invalid UTF-8 anywhere gives nothing", "a\n\xc3\n", {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(JSONLReader::lines(directory_.write("lines.jsonl", testCase.contents)), testCase.expected);
    }
}

TEST_F(LineReadersTest, JSONLReaderPassesReadFailuresOn) {
    EXPECT_THROW(JSONLReader::lines(directory_.path("missing.jsonl")), sys::SystemError);
    // path() without a name is the directory itself, which exists but cannot be read as a file.
    EXPECT_THROW(JSONLReader::lines(directory_.path()), sys::SystemError);
}

}  // namespace
}  // namespace glim
