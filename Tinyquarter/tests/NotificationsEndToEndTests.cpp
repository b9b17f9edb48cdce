#include "GlimDesktop/tests/NotificationServerStandIn.hpp"
#include "GlimDesktop/tests/PrivateBus.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace glim::app {
namespace {

// The real program in simulation, its notifications going to a stand-in server on a private bus.
class NotificationsEndToEndTest : public ::testing::Test {
public:
    NotificationsEndToEndTest() {
        glim::testing::qtApplication();
        std::filesystem::create_directories(home.path("runtime"));
        ::chmod(home.path("runtime").c_str(), 0700);
        std::filesystem::create_directories(home.path("config/glimagents"));
        std::ofstream(home.path("config/glimagents/config.json")) << R"({"notificationDwellSeconds": 0})";
    }

    sys::Process launch() {
        sys::ProcessOptions options;
        options.arguments = {GLIM_APP_EXECUTABLE, "--simulate", "--explain"};
        options.environment = {"HOME=" + home.path(),
                               "XDG_RUNTIME_DIR=" + home.path("runtime"),
                               "XDG_CONFIG_HOME=" + home.path("config"),
                               "XDG_STATE_HOME=" + home.path("state"),
                               "DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString(),
                               "QT_QPA_PLATFORM=offscreen",
                               "PATH=/usr/bin:/bin",
                               "ASAN_OPTIONS=detect_leaks=0"};
        options.timeLimit = std::chrono::seconds(60);
        return sys::Process::start(options);
    }

    // The simulation's answered history, empty until it is written.
    std::string answeredHistory() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
            if (entry.path().filename() != "answered-history.json") continue;
            std::ifstream in(entry.path());
            std::stringstream bytes;
            bytes << in.rdbuf();
            return bytes.str();
        }
        return {};
    }

    glim::testing::TemporaryDirectory home{"glim-notify-e2e"};
    desktop::PrivateBus bus;
    desktop::NotificationServerStandIn server{bus.connect(QStringLiteral("server"))};
};

TEST_F(NotificationsEndToEndTest, ApproveOrDenyOnTheNotificationAnswersTheAgent) {
    ASSERT_TRUE(bus.ready());
    server.capabilities << QStringLiteral("body-markup");
    ASSERT_TRUE(server.start());
    const struct {
        const char* action;
        const char* outcome;
    } cases[] = {{"glim.action.approve", "\"approved\""}, {"glim.action.deny", "\"denied\""}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.action);
        std::filesystem::remove_all(home.path("state"));
        server.notified.clear();
        sys::Process program = launch();
        ASSERT_TRUE(desktop::eventually([&] { return !server.notified.empty(); }));
        const auto notify = server.notified.front();
        EXPECT_TRUE(notify.summary.startsWith(QString::fromUtf8("Sim (injectable) \u00b7 "))) << notify.summary.toStdString();
        EXPECT_TRUE(notify.body.startsWith(QStringLiteral("python3 &lt;&lt;'PY'\n"))) << notify.body.toStdString();
        EXPECT_TRUE(notify.body.endsWith(QString::fromUtf8("\u2026"))) << notify.body.toStdString();
        EXPECT_EQ(notify.actions.size(), 8) << notify.actions.join(',').toStdString();

        server.invoke(notify.id, QString::fromLatin1(test.action));
        ASSERT_TRUE(desktop::eventually([&] {
            const std::string history = answeredHistory();
            return history.find("explain-demo") != std::string::npos &&
                   history.find("\"notification\"") != std::string::npos &&
                   history.find(test.outcome) != std::string::npos;
        })) << answeredHistory();
        EXPECT_TRUE(desktop::eventually([&] {
            return std::find(server.closed.begin(), server.closed.end(), notify.id) != server.closed.end();
        }));
        ::kill(program.pid(), SIGTERM);
        const auto result = program.wait();
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    }
}

}  // namespace
}  // namespace glim::app
