#include "GlimDesktop/tests/NotificationServerStandIn.hpp"
#include "GlimDesktop/tests/PrivateBus.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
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
        // The desktop standard wants the runtime directory open to its owner alone. Creating it
        // leaves the mode to the umask, so the mode is set afterwards.
        std::filesystem::create_directories(home.path("runtime"));
        ::chmod(home.path("runtime").c_str(), 0700);
        std::filesystem::create_directories(home.path("config/glimagents"));
        // Without a dwell the approval's notification is due at once, and the tests need not sit
        // through a delay.
        std::ofstream(home.path("config/glimagents/config.json")) << R"({"notificationDwellSeconds": 0})";
        std::filesystem::create_directories(folder);
    }

    sys::Process launch() {
        sys::ProcessOptions options;
        options.arguments = {GLIM_APP_EXECUTABLE, "--simulate", "--explain"};
        // Home and XDG folders all lie in the temporary directory, so the user's own settings and
        // state are neither read nor changed. The offscreen platform needs no display. Leak
        // detection is off in the child, since a leak report would change the exit status that the
        // tests expect to be 0.
        options.environment = {"HOME=" + home.path(),
                               "XDG_RUNTIME_DIR=" + home.path("runtime"),
                               "XDG_CONFIG_HOME=" + home.path("config"),
                               "XDG_STATE_HOME=" + home.path("state"),
                               "DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString(),
                               "QT_QPA_PLATFORM=offscreen",
                               "PATH=/usr/bin:/bin",
                               "ASAN_OPTIONS=detect_leaks=0"};
        options.workingDirectory = folder;
        options.timeLimit = std::chrono::seconds(60);
        return sys::Process::start(options);
    }

    // A file the program keeps under HOME, empty until it is written.
    std::string kept(const std::string& name) const {
        // Searches by name alone, so the tests do not depend on the folder the program chooses. A
        // missing file and an empty one look the same, which is why callers poll for text they
        // expect inside.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
            if (entry.path().filename() != name) continue;
            std::ifstream in(entry.path());
            std::stringstream bytes;
            bytes << in.rdbuf();
            return bytes.str();
        }
        return {};
    }
    std::string answeredHistory() const { return kept("answered-history.json"); }

    // The first notification the program posts after the `before` the server had seen.
    desktop::NotificationServerStandIn::Notify firstNotify(std::size_t before = 0) {
        // The function returns a value, so it cannot use the ASSERT macros, which return from a
        // void function. On a timeout it hands back an empty Notify, and callers stop on its id
        // being 0.
        EXPECT_TRUE(desktop::eventually([&] { return server.notifiedSoFar().size() > before; }));
        const auto notified = server.notifiedSoFar();
        return notified.size() > before ? notified[before] : desktop::NotificationServerStandIn::Notify{};
    }

    bool closed(std::uint32_t id) const {
        const auto closed = server.closedSoFar();
        return std::find(closed.begin(), closed.end(), id) != closed.end();
    }

    glim::testing::TemporaryDirectory home{"glim-notify-e2e"};
    // Markup in the folder's name must reach the server as text.
    std::filesystem::path folder = home.path("a&b <repo>");
    desktop::PrivateBus bus;
    desktop::NotificationServerStandIn server{bus.connect(QStringLiteral("server"))};
};

TEST_F(NotificationsEndToEndTest, ApproveOrDenyOnTheNotificationAnswersTheAgent) {
    ASSERT_TRUE(bus.ready());
    // With this capability the server reads the body as markup, so the program has to escape it:
    // << arrives as &lt;&lt;. The summary is plain text either way and keeps a&b <repo> unchanged.
    server.capabilities << QStringLiteral("body-markup");
    server.answerOnItsOwnThread();
    ASSERT_TRUE(server.start());
    const struct {
        const char* action;
        const char* outcome;
    } cases[] = {{"glim.action.approve", "\"approved\""}, {"glim.action.deny", "\"denied\""}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.action);
        // Each round begins without saved state, so the history read below can only come from the
        // program of this round.
        std::filesystem::remove_all(home.path("state"));
        sys::Process program = launch();
        const auto notify = firstNotify(server.notifiedSoFar().size());
        ASSERT_NE(notify.id, 0u);
        EXPECT_EQ(notify.summary.toStdString(), "Sim (injectable) \u00b7 a&b <repo>");
        EXPECT_TRUE(notify.body.startsWith(QStringLiteral("python3 &lt;&lt;'PY'\n"))) << notify.body.toStdString();
        EXPECT_TRUE(notify.body.endsWith(QString::fromUtf8("\u2026"))) << notify.body.toStdString();
        // Keys and labels alternate in this list, so eight strings are four actions.
        EXPECT_EQ(notify.actions.size(), 8) << notify.actions.join(',').toStdString();

        server.invoke(notify.id, QString::fromLatin1(test.action));
        // The answer is complete once the history names the request, the notification as its
        // source, and the outcome. The file is read again at each try because the program writes
        // it in its own time.
        const bool answered = desktop::eventually([&] {
            const std::string history = answeredHistory();
            return history.find("explain-demo") != std::string::npos &&
                   history.find("\"notification\"") != std::string::npos &&
                   history.find(test.outcome) != std::string::npos;
        });
        // The program is asked to quit first, so that the wait can end and its error output can
        // join the failure message.
        if (!answered) {
            ::kill(program.pid(), SIGTERM);
            FAIL() << answeredHistory() << "\n" << program.wait().standardError;
        }
        std::string compact = answeredHistory();
        // Spaces and line breaks go, so the check does not depend on how the JSON is laid out.
        std::erase_if(compact, [](char c) { return c == ' ' || c == '\n'; });
        EXPECT_NE(compact.find("\"reasonGiven\":false"), std::string::npos) << compact;
        // Checked while the program still runs. Quitting closes a shown notification too, as the
        // next test shows, so after the signal this would no longer prove that the answer closed
        // it.
        EXPECT_TRUE(desktop::eventually([&] { return closed(notify.id); }));
        ::kill(program.pid(), SIGTERM);
        const auto result = program.wait();
        // An exit with 0 shows that the program handled the signal and left in order; dying of it
        // would give another status.
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    }
}

TEST_F(NotificationsEndToEndTest, QuittingClosesTheShownNotificationBeforeExit) {
    ASSERT_TRUE(bus.ready());
    server.answerOnItsOwnThread();
    ASSERT_TRUE(server.start());
    sys::Process program = launch();
    const auto notify = firstNotify();
    ASSERT_NE(notify.id, 0u);
    ::kill(program.pid(), SIGTERM);
    const auto result = program.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    // No waiting here: the program has already exited, so a close it made before leaving must be
    // on record by now.
    EXPECT_TRUE(closed(notify.id)) << "the notification outlived the program";
}

TEST_F(NotificationsEndToEndTest, AfterAKillTheNextLaunchClosesTheOldNotificationBeforePosting) {
    ASSERT_TRUE(bus.ready());
    server.answerOnItsOwnThread();
    ASSERT_TRUE(server.start());
    sys::Process killed = launch();
    const auto old = firstNotify();
    ASSERT_NE(old.id, 0u);
    // Killed once it has noted the notification for the next start.
    ASSERT_TRUE(desktop::eventually([&] { return kept("notifications.json").find("serverID") != std::string::npos; }))
        << kept("notifications.json");
    ::kill(killed.pid(), SIGKILL);
    killed.wait();
    // A process cannot handle SIGKILL, so the old notification must still be showing. This makes
    // sure that a close seen later comes from the next launch.
    ASSERT_TRUE(server.closedSoFar().empty());

    // The home folder is kept between the two launches, so the new program finds the id that the
    // killed one noted.
    sys::Process next = launch();
    // The old notification is still first in the server's record; passing 1 skips it and waits for
    // the new one.
    const auto posted = firstNotify(1);
    EXPECT_NE(posted.id, old.id);
    const auto closedIDs = server.closedSoFar();
    ASSERT_FALSE(closedIDs.empty());
    EXPECT_EQ(closedIDs.front(), old.id);
    // The list of closes is read after the event and cannot show which came first. This count
    // belongs to the new notification itself and shows that the close came before it.
    EXPECT_GE(posted.closedBefore, 1u) << "posted while the old notification still showed";
    ::kill(next.pid(), SIGTERM);
    EXPECT_EQ(next.wait().status, sys::ExitStatus::exited(0));
}

}  // namespace
}  // namespace glim::app
