#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "GlimReporting/Problem/ProblemReport.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Text/Utf16Units.hpp"
#include "GlimTesting/ExecutedProcess.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::reporting {
namespace {

using std::chrono::seconds;

const ReportingContext context{*UUID::parse("0f8e6a52-3c1d-4b7a-9e21-5d6c7b8a9f10"),
                               {"1.4.2"},
                               {"87"},
                               {"6.1.0"},
                               ReportingArchitecture::x86_64};

std::string script(const glim::testing::TemporaryDirectory& folder, const std::string& name,
                   const std::string& body) {
    const std::string path = folder.write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(ProblemReport, DoctorOutputWithoutColourAndWithItsErrors) {
    glim::testing::TemporaryDirectory folder{"glim-doctor"};
    const std::string helper = script(folder, "glim",
                                      "printf '\\033[1;32mok\\033[0m hooks NO_COLOR=%s\\n' \"$NO_COLOR\"\n"
                                      "printf '\\033[2K\\033[Abell\\007 stays\\n' >&2\n"
                                      "exit 3\n");
    EXPECT_EQ(ProblemReport::doctorOutput(helper, seconds(10)), "ok hooks NO_COLOR=1\nbell\a stays\n");
    EXPECT_EQ(ProblemReport::stripANSI("\x1B[31mred\x1B[m \x1B[?25h kept \x1B[1;"),
              "red \x1B[?25h kept \x1B[1;");
}

TEST(ProblemReport, NoUsableHelper) {
    glim::testing::TemporaryDirectory folder{"glim-doctor"};
    const std::string unavailable = "glim doctor is unavailable: this launch has no bundled glim helper.";
    EXPECT_EQ(ProblemReport::doctorOutput(std::nullopt, seconds(1)), unavailable);
    EXPECT_EQ(ProblemReport::doctorOutput(folder.write("plain", "not a program"), seconds(1)), unavailable);
    EXPECT_EQ(ProblemReport::doctorOutput(folder.path("missing"), seconds(1)), unavailable);
    EXPECT_EQ(ProblemReport::doctorOutput(folder.path(), seconds(1)), unavailable);
    EXPECT_EQ(
        ProblemReport::runDoctor(script(folder, "broken", "").substr(0) + "-gone", {"doctor"}, seconds(1)),
        "glim doctor could not be run.");
}

TEST(ProblemReport, ADoctorThatHangsIsKilledWithItsChildren) {
    glim::testing::TemporaryDirectory folder{"glim-doctor"};
    const std::string helper =
        script(folder, "glim", "sleep 30 &\necho $! > '" + folder.path("child") + "'\necho started\nwait\n");
    EXPECT_EQ(ProblemReport::doctorOutput(helper, seconds(1)),
              "glim doctor did not finish within 1 seconds.");
    const pid_t child = std::stoi(glim::testing::contents(folder.path("child")));
    EXPECT_TRUE(glim::testing::diesWithin(child, std::chrono::seconds(5)));
}

TEST(ProblemReport, TheNewestLogLines) {
    sys::Log::setSink([](const sys::LogLine&) {});
    const sys::Log log("problem-test");
    for (int index = 0; index < 1000; ++index) log.info("line {}", index);
    sys::Log::setSink(nullptr);
    const std::string text = ProblemReport::appLog(300);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 300U);
    const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z glim: problem-test: line \d+)");
    EXPECT_TRUE(std::regex_match(lines.front(), form)) << lines.front();
    EXPECT_TRUE(lines.front().ends_with(" line 700"));
    EXPECT_TRUE(lines.back().ends_with(" line 999"));
}

TEST(ProblemReport, RevisionLineOnlyForAWellFormedRevision) {
    const std::string revision(40, 'a');
    const struct {
        std::optional<std::string> revision;
        std::string doctor;
    } cases[] = {
        {revision + "-dirty", "Git commit  " + revision + "-dirty\nok"},
        {std::string(64, 'b'), "Git commit  " + std::string(64, 'b') + "\nok"},
        {std::string(40, 'A'), "ok"},
        {revision + "-clean", "ok"},
        {std::nullopt, "ok"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(ProblemReport::make(context, {"ok", "log"}, "/home/ana", row.revision)->doctor, row.doctor);
    EXPECT_EQ(ProblemReport::buildRevision(), std::nullopt);
}

TEST(ProblemReport, TextsAreRedactedAndCutAtACodePoint) {
    const auto report = ProblemReport::make(
        context, {"config /home/ana/.glim TOKEN=abc", "glim: /home/bob/x"}, "/home/ana", std::nullopt);
    EXPECT_EQ(report->doctor, "config ~/.glim TOKEN=[redacted]");
    EXPECT_EQ(report->log, "glim: ~/x");
    const std::string cut =
        ProblemReport::prepareText(std::string(399'999, 'a') + "\U0001F600b", "/home/ana").value();
    EXPECT_EQ(cut.size(), 399'999U);
    EXPECT_TRUE(cut == std::string(399'999, 'a'));
    const std::string ascii = ProblemReport::prepareText(std::string(500'000, 'c'), "/home/ana").value();
    EXPECT_EQ(ascii.size(), 400'000U);
    EXPECT_EQ(sys::utf16Length("a\U0001F600"), 3U);
}

TEST(ProblemReport, Preview) {
    const ProblemReport report{context, "ok", "line"};
    EXPECT_EQ(report.previewText(),
              "Glimagents 1.4.2 (87) \u00B7 Linux 6.1.0 \u00B7 x86_64 \u00B7 install "
              "0f8e6a52-3c1d-4b7a-9e21-5d6c7b8a9f10\n\n\u2500\u2500 glim doctor \u2500\u2500\nok\n\n"
              "\u2500\u2500 recent app log \u2500\u2500\nline");
}

}  // namespace
}  // namespace glim::reporting
