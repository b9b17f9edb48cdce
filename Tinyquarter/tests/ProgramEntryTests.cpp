#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimReporting/Consent/ReportingConsent.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace glim::app {
namespace {

const std::string program = GLIM_APP_EXECUTABLE;

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? buffer : path;
}

// A home of its own and no display, unless the case adds one.
std::vector<std::string> environment(const glim::testing::TemporaryDirectory& home) {
    return {"HOME=" + home.path(),
            "XDG_RUNTIME_DIR=" + home.path("runtime"),
            "XDG_CONFIG_HOME=" + home.path("config"),
            "XDG_STATE_HOME=" + home.path("state"),
            "PATH=/usr/bin:/bin",
            "ASAN_OPTIONS=detect_leaks=0"};
}

sys::ProcessResult run(const std::string& executable, std::vector<std::string> arguments,
                       std::vector<std::string> variables) {
    arguments.insert(arguments.begin(), executable);
    sys::ProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment = std::move(variables);
    options.timeLimit = std::chrono::seconds(60);
    return sys::runProcess(options);
}

// The application offscreen in that home, with `variables` added to or replacing the usual ones.
sys::Process startOffscreen(const glim::testing::TemporaryDirectory& home,
                            const std::vector<std::string>& variables) {
    std::vector<std::string> all = environment(home);
    all.push_back("QT_QPA_PLATFORM=offscreen");
    for (const std::string& variable : variables) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(all, [&](const std::string& old) { return old.starts_with(name); });
        all.push_back(variable);
    }
    sys::ProcessOptions options;
    options.arguments = {program};
    options.environment = std::move(all);
    options.timeLimit = std::chrono::seconds(60);
    return sys::Process::start(options);
}

bool within30Seconds(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ProgramEntryTest : public ::testing::Test {
protected:
    ProgramEntryTest() {
        std::filesystem::create_directories(home.path("runtime"));
        ::chmod(home.path("runtime").c_str(), 0700);
    }
    glim::testing::TemporaryDirectory home{"glim-entry"};
};

TEST_F(ProgramEntryTest, TheEntryTable) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string standardOutput;
        std::string standardError;
    };
    const std::string noDisplay =
        "glim: no X11 display (DISPLAY is not set); Glimagents needs an X11 session or XWayland\n";
    const std::vector<Case> cases = {
        {"the art check",
         {"--verify-bundled-art"},
         0,
         resolved(std::string(GLIM_BUILD_TREE) + "/share/glimagents/art-manifest.json") + "\n",
         ""},
        {"the art check with another flag starts the application",
         {"--verify-bundled-art", "--simulate"},
         1,
         "",
         noDisplay},
        {"an unknown argument", {"--simulate", "hooks"}, 2, "", "glim: unknown argument hooks\n"},
        {"no display", {}, 1, "", noDisplay},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto result = run(program, each.arguments, environment(home));
        EXPECT_EQ(result.status, sys::ExitStatus::exited(each.status));
        EXPECT_EQ(result.standardOutput, each.standardOutput);
        EXPECT_EQ(result.standardError, each.standardError);
    }
}

TEST_F(ProgramEntryTest, TheArtCheckInAPrefixWithoutArtFailsSilently) {
    const std::filesystem::path prefix =
        std::filesystem::path(GLIM_BUILD_TREE) / "test-output" / "entry-without-art";
    std::filesystem::remove_all(prefix);
    std::filesystem::create_directories(prefix / "bin");
    const std::string copy = (prefix / "bin" / "glimagents").string();
    // A hard link, so /proc/self/exe names the prefix without copying the program.
    ASSERT_EQ(::link(program.c_str(), copy.c_str()), 0) << std::strerror(errno);
    const auto result = run(copy, {"--verify-bundled-art"}, environment(home));
    EXPECT_EQ(result.status, sys::ExitStatus::exited(1));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
    std::filesystem::remove_all(prefix);
}

TEST_F(ProgramEntryTest, SigtermQuitsWithStatusZeroAndFreesTheLock) {
    auto process = startOffscreen(home, {});
    // The instance port appears once the lock is held and start-up has begun.
    const std::string port = home.path("runtime/org.glimagents.Glimagents.instance");
    ASSERT_TRUE(within30Seconds([&] { return ::access(port.c_str(), F_OK) == 0; }));
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(process.pid(), SIGTERM), 0);
    const auto result = process.wait();
    // Well inside the 60 s after which the run would be killed.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(30));
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_NO_THROW(sys::FileLock::tryOnce(home.path("runtime/org.glimagents.agent-session.lock")));
}

// Crash reports are active only with consent and a reporting service in this build; only then
// does reporting make the folder the writer writes into.
TEST(ProgramCrash, ASegmentationFaultLeavesAReportOnlyWhileCrashReportsAreActive) {
    const bool serviceBuilt = !reporting::ReportingConsent::endpoint(currentAppEdition()).empty();
    const std::string edition(directoryName(currentAppEdition()));
    const struct {
        const char* name;
        const char* configuration;
        bool active;
    } cases[] = {
        {"consent given",
         R"({"reportingDisclosureShown":true,"crashReportsEnabled":true,"crashReportsActiveSince":5})",
         serviceBuilt},
        {"never asked", R"({"crashReportsEnabled":true})", false},
        {"refused", R"({"reportingDisclosureShown":true,"crashReportsEnabled":false})", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        glim::testing::TemporaryDirectory home{"glim-crash-app"};
        std::filesystem::create_directories(home.path("runtime"));
        ::chmod(home.path("runtime").c_str(), 0700);
        std::filesystem::create_directories(home.path("config/" + edition));
        home.write("config/" + edition + "/config.json", row.configuration);
        const std::string crashes = home.path("state/" + edition + "/crashes");
        // The sanitizer keeps out of the way so the program's own handler runs, as in a release build.
        auto process = startOffscreen(home, {"ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_abort=0"});
        const std::string port = home.path("runtime/org.glimagents.Glimagents.instance");
        ASSERT_TRUE(within30Seconds([&] {
            return ::access(port.c_str(), F_OK) == 0 && (!row.active || std::filesystem::exists(crashes));
        }));
        ASSERT_EQ(::kill(process.pid(), SIGSEGV), 0);
        const auto result = process.wait();
        EXPECT_EQ(result.status, sys::ExitStatus::signaled(SIGSEGV)) << result.standardError;
        const auto reports =
            std::filesystem::exists(crashes) ? glim::testing::namesIn(crashes) : std::vector<std::string>{};
        EXPECT_EQ(reports.size(), row.active ? 1U : 0U);
    }
}

}  // namespace
}  // namespace glim::app
