#include "GlimCore/Secrets/SecretFilePreview.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "GlimSystem/Log/Log.hpp"

namespace glim {
namespace {

using Format = ApprovalFileChange::Format;

// Every value in these previews contains this marker, so a leak shows wherever it happens.
constexpr std::string_view secret = "s3cr3t";

struct Case {
    std::string name;
    std::string preview;
    std::string masked;
};

std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

void expectMasked(const std::vector<Case>& cases, Format format) {
    for (const Case& c : cases) {
        const std::string masked = SecretFilePreview::mask(c.preview, format);
        EXPECT_EQ(masked, c.masked) << c.name;
        EXPECT_EQ(masked.find(secret), std::string::npos) << c.name;
        EXPECT_EQ(lineCount(masked), lineCount(c.preview)) << c.name;
    }
}

TEST(SecretFilePreview, ContentsKeepKeysAndHideEveryValue) {
    expectMasked(
        {
            {"plain", "NAME=s3cr3t", "NAME=value hidden"},
            {"export and quoted key", "export 'NAME'=s3cr3t", "NAME=value hidden"},
            {"double-quoted key", "\"NAME\"=s3cr3t", "NAME=value hidden"},
            {"spaces around the separator", "NAME \t=  s3cr3t  ", "NAME=value hidden"},
            {"export with tabs", "export\t\tNAME = \"s3cr3t\"", "NAME=value hidden"},
            {"empty value", "NAME=", "NAME=value hidden"},
            {"dotted and hyphenated keys", "spring.data-source.password=s3cr3t\n_X1=s3cr3t",
             "spring.data-source.password=value hidden\n_X1=value hidden"},
            {"closed quotes", "A=\"s3cr3t one\"\nB='s3cr3t'\nC=\"it's s3cr3t\"",
             "A=value hidden\nB=value hidden\nC=value hidden"},
            {"escaped quote opens nothing", "A=s3cr3t\\\"x\nB=s3cr3t", "A=value hidden\nB=value hidden"},
            {"inline comment", "A=s3cr3t # the s3cr3t\nB=1", "A=value hidden\nB=value hidden"},
            {"comment", "# TOKEN=s3cr3t\nB=s3cr3t", "value hidden\nB=value hidden"},
            {"blank lines stay blank", "A=s3cr3t\n\n   \n\t\nB=s3cr3t",
             "A=value hidden\n\n\n\nB=value hidden"},
            {"trailing newline", "A=s3cr3t\n", "A=value hidden\n"},
            {"carriage-return line ends", "A=s3cr3t\r\nB=s3cr3t\r\n", "A=value hidden\nB=value hidden\n"},
            {"empty text", "", ""},
        },
        Format::contents);
}

TEST(SecretFilePreview, ContentsHideTheRestWhereAValueMayGoOn) {
    const std::string rest = "\nNEXT=s3cr3t\n\nLAST=s3cr3t";
    const std::string hiddenRest = "\nvalue hidden\n\nvalue hidden";
    std::vector<Case> cases = {
        {"colon separator", "NAME:s3cr3t" + rest, "NAME:value hidden" + hiddenRest},
        {"open double quote", "A=\"s3cr3t" + rest, "A=value hidden" + hiddenRest},
        {"open single quote", "A='s3cr3t" + rest, "A=value hidden" + hiddenRest},
        {"escaped closing quote", "A=\"s3cr3t\\\"" + rest, "A=value hidden" + hiddenRest},
        {"single quote inside double", "A=\"it's s3cr3t" + rest, "A=value hidden" + hiddenRest},
        {"trailing backslash", "A=s3cr3t \\" + rest, "A=value hidden" + hiddenRest},
        {"block scalar", "A=|" + rest, "A=value hidden" + hiddenRest},
        {"folded scalar", "A= >-" + rest, "A=value hidden" + hiddenRest},
        {"list", "A=[s3cr3t," + rest, "A=value hidden" + hiddenRest},
        {"object", "A={\"k\": \"s3cr3t\"" + rest, "A=value hidden" + hiddenRest},
        {"command substitution", "A=pre$(cat s3cr3t)" + rest, "A=value hidden" + hiddenRest},
        {"backquote", "A=`cat s3cr3t`" + rest, "A=value hidden" + hiddenRest},
        {"indented line", "A=1\n  s3cr3t=2" + rest, "A=value hidden\nvalue hidden" + hiddenRest},
        {"indented comment", "  # s3cr3t" + rest, "value hidden" + hiddenRest},
        {"not an assignment", "plain s3cr3t words" + rest, "value hidden" + hiddenRest},
        {"key beginning with a digit", "1KEY=s3cr3t" + rest, "value hidden" + hiddenRest},
        {"key beyond ASCII", "K\u00C9Y=s3cr3t" + rest, "value hidden" + hiddenRest},
        {"export without a value", "export s3cr3t" + rest, "value hidden" + hiddenRest},
        {"byte-order mark", "\uFEFFA=s3cr3t" + rest, "value hidden" + hiddenRest},
        {"no-break space first", "\u00A0A=s3cr3t" + rest, "value hidden" + hiddenRest},
        {"carriage return inside the line", "A=s3cr3t\rB=s3cr3t" + rest, "value hidden" + hiddenRest},
        {"carriage-return-only line", "A=1\n\r" + rest, "A=value hidden\nvalue hidden" + hiddenRest},
        {"a quote that a combining mark follows still opens", "A=\"\u0301s3cr3t" + rest,
         "A=value hidden" + hiddenRest},
        {"yaml", "db:\n  password: s3cr3t" + rest, "db:value hidden\nvalue hidden" + hiddenRest},
        {"json", "{\n  \"token\": \"s3cr3t\"\n}" + rest,
         "value hidden\nvalue hidden\nvalue hidden" + hiddenRest},
        {"quoted certificate",
         "KEY=\"-----BEGIN PRIVATE KEY-----\nMIIEs3cr3tAA==\n-----END PRIVATE KEY-----\"" + rest,
         "KEY=value hidden\nvalue hidden\nvalue hidden" + hiddenRest},
    };
    expectMasked(cases, Format::contents);
}

TEST(SecretFilePreview, DiffsKeepOnlyTheLineMarker) {
    expectMasked(
        {
            {"added, removed and context lines", "+A=s3cr3t\n-A=old s3cr3t\n B=s3cr3t",
             "+value hidden\n-value hidden\n value hidden"},
            {"hunk header, empty line and others",
             "@@ -1,2 +1,2 @@\n\n\\ No newline at end of file\nA=s3cr3t",
             "value hidden\nvalue hidden\nvalue hidden\nvalue hidden"},
            {"excerpt inside a value", "+s3cr3t\"\n+B=1", "+value hidden\n+value hidden"},
            {"trailing newline", "+A=s3cr3t\n", "+value hidden\nvalue hidden"},
            {"empty text", "", "value hidden"},
        },
        Format::diff);
}

TEST(SecretFilePreview, Notes) {
    EXPECT_EQ(SecretFilePreview::note(),
              "Secret values are hidden on the card. Review the original in the harness.");
    EXPECT_EQ(std::string(SecretFilePreview::noteText) + std::string(SecretFilePreview::diffNoteContinuation),
              "Secret values are hidden on the card. Review the original in the harness. Keys are also "
              "hidden because "
              "an excerpt may begin inside a value.");
}

TEST(SecretFilePreview, ALineThatRunsOutOfTimeHidesTheRestAndIsLogged) {
    std::mutex mutex;
    std::vector<sys::LogLine> lines;
    sys::Log::setSink([&](const sys::LogLine& line) {
        const std::lock_guard lock(mutex);
        if (line.category == "secrets") lines.push_back(line);
    });
    // A key-like run with no separator takes the matcher past its step limit.
    const std::string runaway = std::string(1'000'000, 'S');
    const std::string masked =
        SecretFilePreview::mask("FIRST=s3cr3t\n" + runaway + "\nNEXT=s3cr3t\nLAST=s3cr3t", Format::contents);
    sys::Log::setSink(nullptr);

    EXPECT_EQ(masked, "FIRST=value hidden\nvalue hidden\nvalue hidden\nvalue hidden");
    const std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, sys::LogLevel::warning);
    EXPECT_NE(lines[0].message.find("1000000-byte line"), std::string::npos) << lines[0].message;
    EXPECT_EQ(lines[0].message.find("SSS"), std::string::npos) << "the line itself is never logged";
}

}  // namespace
}  // namespace glim
