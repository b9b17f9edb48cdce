#include <gtest/gtest.h>

#include <filesystem>

#include "GlimReporting/Crashes/CrashReportScanner.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::reporting {
namespace {

using Process = ReportingUploader::Process;

const std::string appPath = "/opt/glimagents/bin/glimagents";
const std::string helperPath = "/opt/glimagents/libexec/glimagents/glim";
const Date since = *CrashReportScanner::parseCrashTime("2025-03-04 10:00:00 +0000");

struct CrashFile {
    std::string bugType = "309";
    std::string bundleID = "org.glimagents.Glimagents";
    std::string procPath = appPath;
    std::string captureTime = "2025-03-04 10:11:12 +0000";
    std::string extraBody{};

    std::string text() const {
        return R"({"bug_type":")" + bugType + R"(","bundleID":")" + bundleID +
               R"(","timestamp":"2025-03-04 09:00:00.00 +0000","slice_uuid":"S","crashReporterKey":"K","uuid":"U"})" +
               "\n" + R"({"procPath":")" + procPath + R"(","captureTime":")" + captureTime +
               R"(","bootSessionUUID":"B","usedImages":[{"uuid":"I","slice_uuid":"X","path":"/home/ana/lib.so"}],)" +
               R"("sharedCache":{"uuid":"C"},"thread":{"uuid":"T"},"signal":"SIGSEGV")" + extraBody + "}";
    }
};

class CrashReportScannerTest : public ::testing::Test {
protected:
    CrashReportScanner scanner() const {
        return {folder.path("crashes"), folder.path("reporting/crash-reports.json"),
                "org.glimagents.Glimagents", helperPath, appPath};
    }
    void add(const std::string& name, const CrashFile& file = {}) const {
        folder.write("crashes/" + name, file.text());
    }
    std::vector<std::string> handled() const {
        const auto state =
            json::parseJson(glim::testing::contents(folder.path("reporting/crash-reports.json")));
        return state.at("handled").get<std::vector<std::string>>();
    }
    std::vector<std::string> names(const std::vector<CrashReportScanner::Report>& reports) const {
        std::vector<std::string> result;
        for (const auto& report : reports) result.push_back(report.fileName);
        return result;
    }

    glim::testing::TemporaryDirectory folder{"glim-crashes"};
    void SetUp() override { std::filesystem::create_directories(folder.path("crashes")); }
};

TEST_F(CrashReportScannerTest, CandidateNames) {
    for (const char* name : {"Glimagents-2025-03-04-101112.ips", "Glimagents-2025-03-04-101112-1.ips",
                             "Glimagents-2025-03-04-101112.2.ips", "glim-2025-03-04-101112.ips"})
        EXPECT_TRUE(CrashReportScanner::isCandidateName(name)) << name;
    for (const char* name : {"Glimagents-2025-03-04-1011.ips", "Glimagents Helper-2025-03-04-101112.ips",
                             "Glimagents-2025-03-04-101112.ips.synced", "other-2025-03-04-101112.ips"})
        EXPECT_FALSE(CrashReportScanner::isCandidateName(name)) << name;
}

TEST_F(CrashReportScannerTest, CrashTimes) {
    EXPECT_EQ(CrashReportScanner::parseCrashTime("2025-03-04 10:11:12.50 +0100"),
              Date::fromUnixSeconds(1'741'079'472.5));
    EXPECT_TRUE(CrashReportScanner::parseCrashTime("2025-03-04 10:11:12 +0100"));
    EXPECT_FALSE(CrashReportScanner::parseCrashTime("2025-03-04T10:11:12Z"));
    EXPECT_FALSE(CrashReportScanner::parseCrashTime("2025-02-30 10:11:12 +0000"));
    add("Glimagents-2025-03-04-101112.ips", {.captureTime = "2025-03-04T10:11:12Z"});
    // The header's timestamp, 09:00, is tried next and is before the start.
    EXPECT_TRUE(scanner().reports(since, "/home/ana").empty());
}

TEST_F(CrashReportScannerTest, OldCrashesAreRecordedAndNeverSent) {
    for (int index = 0; index < 5; ++index)
        add("Glimagents-2025-03-04-09000" + std::to_string(index) + ".ips",
            {.captureTime = "2025-03-04 09:00:0" + std::to_string(index) + " +0000"});
    EXPECT_TRUE(scanner().reports(since, "/home/ana").empty());
    EXPECT_EQ(handled().size(), 5U);
}

TEST_F(CrashReportScannerTest, TheThreeNewestNewCrashesNewestFirstAndNeverTwice) {
    for (int index = 0; index < 5; ++index)
        add("Glimagents-2025-03-04-10000" + std::to_string(index) + ".ips",
            {.captureTime = "2025-03-04 10:00:0" + std::to_string(index) + " +0000"});
    const auto reports = scanner().reports(since, "/home/ana");
    EXPECT_EQ(names(reports), (std::vector<std::string>{"Glimagents-2025-03-04-100004.ips",
                                                        "Glimagents-2025-03-04-100003.ips",
                                                        "Glimagents-2025-03-04-100002.ips"}));
    EXPECT_EQ(handled().size(), 5U);
    EXPECT_TRUE(scanner().reports(since, "/home/ana").empty());
    std::filesystem::remove(folder.path("crashes/Glimagents-2025-03-04-100000.ips"));
    scanner().reports(since, "/home/ana");
    EXPECT_EQ(handled().size(), 4U);
}

TEST_F(CrashReportScannerTest, OnlyCrashesOfTheseProgramsCount) {
    add("Glimagents-2025-03-04-101101.ips", {.bugType = "288"});
    add("Glimagents-2025-03-04-101102.ips", {.bundleID = "org.glimagents.Glimagents.local"});
    add("Glimagents-2025-03-04-101103.ips", {.procPath = "/home/ana/copy/glimagents"});
    add("glim-2025-03-04-101104.ips", {.procPath = helperPath, .captureTime = "2025-03-04 10:11:14 +0000"});
    add("glim-2025-03-04-101105.ips", {.procPath = "/usr/bin/glim"});
    add("Glimagents-2025-03-04-101106.ips",
        {.procPath = "/opt/glimagents/bin/../bin/glimagents", .captureTime = "2025-03-04 10:11:16 +0000"});
    add("Glimagents-2025-03-04-101107.ips",
        {.extraBody = "," + std::string(1, '"') + "pad" + std::string(1, '"') + ":\"" +
                      std::string(CrashReportScanner::maxFileBytes, 'x') + "\""});
    folder.write("crashes/Glimagents-2025-03-04-101108.ips", "not json\n{}");
    folder.write("crashes/notes.txt", "ignored");
    const auto reports = scanner().reports(since, "/home/ana");
    EXPECT_EQ(names(reports),
              (std::vector<std::string>{"Glimagents-2025-03-04-101106.ips", "glim-2025-03-04-101104.ips"}));
    EXPECT_EQ(reports.at(1).process, Process::helper);
    EXPECT_EQ(handled().size(), 8U);

    CrashReportScanner noHelper = scanner();
    noHelper.helperPath.reset();
    noHelper.statePath = folder.path("other.json");
    EXPECT_EQ(names(noHelper.reports(since, "/home/ana")),
              (std::vector<std::string>{"Glimagents-2025-03-04-101106.ips"}));
}

TEST_F(CrashReportScannerTest, PrivateKeysGoAndUserFoldersAreRedacted) {
    add("Glimagents-2025-03-04-101112.ips");
    const auto reports = scanner().reports(since, "/home/ana");
    ASSERT_EQ(reports.size(), 1U);
    const std::string& text = reports[0].text;
    const std::size_t lineFeed = text.find('\n');
    const auto header = json::parseJson(text.substr(0, lineFeed));
    const auto body = json::parseJson(text.substr(lineFeed + 1));
    EXPECT_EQ(header, json::parseJson(R"({"bug_type":"309","bundleID":"org.glimagents.Glimagents",)"
                                      R"("slice_uuid":"S","timestamp":"2025-03-04 09:00:00.00 +0000"})"));
    EXPECT_FALSE(body.contains("bootSessionUUID"));
    EXPECT_EQ(body.at("usedImages"), json::parseJson(R"([{"uuid":"I","path":"~/lib.so"}])"));
    EXPECT_EQ(body.at("sharedCache"), json::parseJson(R"({"uuid":"C"})"));
    EXPECT_EQ(body.at("thread"), json::parseJson("{}"));
    EXPECT_EQ(text.find('\n', lineFeed + 1) != std::string::npos, true);
}

TEST_F(CrashReportScannerTest, AStateItCannotReadOrSaveSendsNothing) {
    add("Glimagents-2025-03-04-101112.ips");
    std::filesystem::create_directories(folder.path("reporting"));
    folder.write("reporting/crash-reports.json", "{}");
    EXPECT_TRUE(scanner().reports(since, "/home/ana").empty());
    EXPECT_EQ(glim::testing::contents(folder.path("reporting/crash-reports.json")), "{}");

    folder.write("blocked", "a file where the folder should be");
    CrashReportScanner unsaved = scanner();
    unsaved.statePath = folder.path("blocked/crash-reports.json");
    EXPECT_TRUE(unsaved.reports(since, "/home/ana").empty());
    std::filesystem::remove(folder.path("reporting/crash-reports.json"));
    EXPECT_EQ(scanner().reports(since, "/home/ana").size(), 1U);
    scanner().forget();
    EXPECT_FALSE(std::filesystem::exists(folder.path("reporting/crash-reports.json")));
    EXPECT_THROW(scanner().forget(), Error);
}

}  // namespace
}  // namespace glim::reporting
