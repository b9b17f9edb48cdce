#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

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
    options.environment = {
        std::string("GLIM_CANARY=") + canary,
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

// Waits, within a bound, until the process sits in read(2) on its input.
bool readingInput(pid_t pid) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string syscall = glim::testing::contents("/proc/" + std::to_string(pid) + "/syscall");
        if (syscall.starts_with("0 0x0 ")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(CrashReportWriter, TheHelperLeavesAReportWhenItDiesOfASignal) {
    for (const bool folderExists : {true, false}) {
        glim::testing::TemporaryDirectory home{"glim-crash"};
        if (folderExists) std::filesystem::create_directories(home.path("state/crashes"));
        int input[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        sys::ProcessOptions options;
        options.arguments = {GLIM_HELPER_PROGRAM, "hook-relay", "--spool", home.path("spool.jsonl")};
        options.environment = {"HOME=" + home.path(), "GLIMAGENTS_STATE_DIR=" + home.path("state"),
                               std::string("GLIM_CANARY=") + canary, "ASAN_OPTIONS=handle_segv=0"};
        options.input = sys::InputDescriptor{input[0]};
        sys::Process helper = sys::Process::start(options);
        ::close(input[0]);
        ASSERT_TRUE(readingInput(helper.pid()));
        ::kill(helper.pid(), SIGSEGV);
        EXPECT_EQ(helper.wait().status, sys::ExitStatus::signaled(SIGSEGV));
        ::close(input[1]);
        if (!folderExists) {
            EXPECT_EQ(glim::testing::namesIn(home.path()), (std::vector<std::string>{}));
            continue;
        }
        const CrashReportScanner scanner{
            home.path("state/crashes"), home.path("state/reporting/crash-reports.json"),
            "org.glimagents.Glimagents", std::filesystem::canonical(GLIM_HELPER_PROGRAM).string(),
            std::nullopt};
        const auto reports = scanner.reports(Date{}, home.path());
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reports[0].process, ReportingUploader::Process::helper);
        EXPECT_EQ(reports[0].text.find(canary), std::string::npos);
    }
}

}  // namespace
}  // namespace glim::reporting
