#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "GlimReporting/Crashes/CrashReportScanner.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::reporting {
namespace {

constexpr const char* canary = "canary-value-7f3a9c";

sys::ProcessResult runCrashing(const std::string& directory, const std::string& how) {
    sys::ProcessOptions options;
    options.arguments = {GLIM_CRASHING_PROGRAM, directory, how, canary};
    // The sanitizers keep their own handlers out of the way so the program's own runs, as in a
    // release build.
    options.environment = {std::string("GLIM_CANARY=") + canary,
                           "ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0"};
    options.workingDirectory = std::filesystem::path(directory).parent_path();
    return sys::Process::start(options).wait();
}

TEST(CrashReportWriter, AFatalSignalLeavesOneReportTheScannerReturns) {
    const struct {
        const char* how;
        int signal;
    } cases[] = {{"segv", SIGSEGV}, {"abort", SIGABRT}};
    for (const auto& row : cases) {
        glim::testing::TemporaryDirectory state{"glim-crash"};
        std::filesystem::create_directories(state.path("crashes"));
        EXPECT_EQ(runCrashing(state.path("crashes"), row.how).status, sys::ExitStatus::signaled(row.signal));
        const auto names = glim::testing::namesIn(state.path("crashes"));
        ASSERT_EQ(names.size(), 1U) << row.how;
        EXPECT_EQ(glim::testing::permissions(state.path("crashes/" + names[0])), mode_t{0600});
        const std::string raw = glim::testing::contents(state.path("crashes/" + names[0]));
        for (const std::string& secret : {std::string(canary), state.path()})
            EXPECT_EQ(raw.find(secret), std::string::npos) << secret;

        const CrashReportScanner scanner{state.path("crashes"), state.path("reporting/crash-reports.json"),
                                         "org.glimagents.Glimagents", std::nullopt,
                                         std::filesystem::canonical(GLIM_CRASHING_PROGRAM).string()};
        const auto reports = scanner.reports(Date{}, "/home/nobody");
        ASSERT_EQ(reports.size(), 1U) << raw;
        EXPECT_EQ(reports[0].process, ReportingUploader::Process::app);
        EXPECT_NE(reports[0].text.find(row.signal == SIGSEGV ? "SIGSEGV" : "SIGABRT"), std::string::npos);
    }
}

TEST(CrashReportWriter, WithoutTheFolderNothingIsWritten) {
    glim::testing::TemporaryDirectory state{"glim-crash"};
    EXPECT_EQ(runCrashing(state.path("crashes"), "segv").status, sys::ExitStatus::signaled(SIGSEGV));
    EXPECT_TRUE(glim::testing::namesIn(state.path()).empty());
}

}  // namespace
}  // namespace glim::reporting
