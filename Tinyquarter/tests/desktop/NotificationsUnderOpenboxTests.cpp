#include "GlimDesktop/tests/NotificationServerStandIn.hpp"
#include "GlimDesktop/tests/PrivateBus.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/FirstRunMarker.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/XvfbTest.hpp"

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace glim::app {
namespace {

using glim::testing::XvfbSession;

// The real program in simulation, its office in a window under openbox on an X server of the
// test's own, its notifications going to a server on a private bus: a stand-in, or dunst.
class NotificationsUnderOpenbox : public glim::testing::XvfbTest {
public:
    // The settings, the first-run marker and the working folder have to be in place before
    // launch(), since the program is a separate process that gets them from disk.
    void SetUp() override {
        XvfbTest::SetUp();
        if (!sessionReady()) return;
        std::filesystem::create_directories(home.path("runtime"));
        ::chmod(home.path("runtime").c_str(), 0700);
        std::filesystem::create_directories(home.path("config/glimagents"));
        std::ofstream(home.path("config/glimagents/config.json")) << R"({"notificationDwellSeconds": 0})";
        std::ofstream(home.path("config/glimagents/defaults.ini"))
            << "[General]\nPresentationMode=windowed\n";
        glim::testing::markFirstRunComplete(home.path("config/glimagents"));
        std::filesystem::create_directories(folder);
    }

    // Shared by the program and the dunst test's tools, so they meet on one bus and one display.
    // Leak detection is off because a leak report at exit would change the exit status that the
    // tests compare with 0.
    std::vector<std::string> desktopEnvironment() const {
        return {"HOME=" + home.path(),
                "XDG_RUNTIME_DIR=" + home.path("runtime"),
                "XDG_CONFIG_HOME=" + home.path("config"),
                "XDG_STATE_HOME=" + home.path("state"),
                "DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString(),
                "DISPLAY=" + session().display(),
                "PATH=" + path,
                "ASAN_OPTIONS=detect_leaks=0"};
    }
    // Read at each call of desktopEnvironment(), so a test that changes it must do so before
    // starting a process.
    std::string path = "/usr/bin:/bin";

    // The working directory is what puts the folder's name into the notification's summary.
    sys::Process launch() {
        sys::ProcessOptions options;
        options.arguments = {GLIM_APP_EXECUTABLE, "--simulate", "--explain"};
        options.environment = desktopEnvironment();
        options.environment.push_back("QT_QPA_PLATFORM=xcb");
        options.workingDirectory = folder;
        options.timeLimit = std::chrono::seconds(60);
        return sys::Process::start(options);
    }

    // A file the program keeps under HOME, empty until it is written.
    std::string kept(const std::string& name) const {
        // Searches the whole tree by bare file name and returns the first match, so a name passed
        // here should occur once under HOME. Callers poll, and each call reads the file afresh.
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
        // `before` is also the index of the wanted entry: with 1, it waits for a second
        // notification and returns notified[1]. On a timeout the expectation fails and an empty
        // Notify comes back, so callers compare its id with 0 before going on.
        EXPECT_TRUE(desktop::eventually([&] { return server.notifiedSoFar().size() > before; }));
        const auto notified = server.notifiedSoFar();
        return notified.size() > before ? notified[before] : desktop::NotificationServerStandIn::Notify{};
    }

    bool closed(std::uint32_t id) const {
        // Fetched once, so that both iterators belong to the same container.
        const auto closed = server.closedSoFar();
        return std::find(closed.begin(), closed.end(), id) != closed.end();
    }

    glim::testing::TemporaryDirectory home{"glim-notify-x11"};
    // Markup in the folder's name must reach the server as text.
    std::filesystem::path folder = home.path("a&b <repo>");
    desktop::PrivateBus bus;
    // Connects through the bus, so it has to be declared after it. It isn't started here, which
    // leaves the server's name free for dunst.
    desktop::NotificationServerStandIn server{bus.connect(QStringLiteral("server"))};
};

TEST_F(NotificationsUnderOpenbox, ApproveOrDenyOnTheNotificationAnswersTheAgent) {
    ASSERT_TRUE(bus.ready());
    // With body markup announced, the program has to escape the body, and the check for &lt;&lt;
    // below relies on that.
    server.capabilities << QStringLiteral("body-markup");
    // The test's thread blocks while it waits for the program to exit, and calls the program makes
    // on its way out still need an answer.
    server.answerOnItsOwnThread();
    ASSERT_TRUE(server.start());
    const struct {
        const char* action;
        const char* outcome;
    } cases[] = {{"glim.action.approve", "\"approved\""}, {"glim.action.deny", "\"denied\""}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.action);
        // Clears the answered history of the round before, so that its entries can't satisfy this
        // round's search.
        std::filesystem::remove_all(home.path("state"));
        sys::Process program = launch();
        // The server's list grows across the rounds, so the second one must skip what the first
        // one posted.
        const auto notify = firstNotify(server.notifiedSoFar().size());
        ASSERT_NE(notify.id, 0u);
        EXPECT_TRUE(desktop::eventually([] {
            // xdotool exits with 0 once it finds a window whose whole title matches.
            return XvfbSession::run({"xdotool", "search", "--name", "^Glimagents Office$"}) == 0;
        })) << "the office is not in its window";
        // The summary is plain text and keeps its & and < as they are, unlike the body, where <<
        // arrives as &lt;&lt;.
        EXPECT_EQ(notify.summary.toStdString(), "Sim (injectable) \u00b7 a&b <repo>");
        EXPECT_TRUE(notify.body.startsWith(QStringLiteral("python3 &lt;&lt;'PY'\n")))
            << notify.body.toStdString();
        EXPECT_TRUE(notify.body.endsWith(QString::fromUtf8("\u2026"))) << notify.body.toStdString();
        // Actions travel as a flat list of key and label in turn, so 8 entries make 4 buttons.
        EXPECT_EQ(notify.actions.size(), 8) << notify.actions.join(',').toStdString();

        server.invoke(notify.id, QString::fromLatin1(test.action));
        // The answer goes from the server to the program and then to a file, so the history is
        // polled until it names the request, the notification as the source and the outcome.
        const bool answered = desktop::eventually([&] {
            const std::string history = answeredHistory();
            return history.find("explain-demo") != std::string::npos &&
                   history.find("\"notification\"") != std::string::npos &&
                   history.find(test.outcome) != std::string::npos;
        });
        // The program is stopped first, because its error output is only to be had once wait()
        // returns.
        if (!answered) {
            ::kill(program.pid(), SIGTERM);
            FAIL() << answeredHistory() << "\n" << program.wait().standardError;
        }
        std::string compact = answeredHistory();
        // Dropping spaces and line ends makes the search independent of how the JSON is laid out.
        std::erase_if(compact, [](char c) { return c == ' ' || c == '\n'; });
        EXPECT_NE(compact.find("\"reasonGiven\":false"), std::string::npos) << compact;
        // Checked while the program still runs, so it is the answer that closes the notification
        // and not the exit.
        EXPECT_TRUE(desktop::eventually([&] { return closed(notify.id); }));
        ::kill(program.pid(), SIGTERM);
        const auto result = program.wait();
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    }
}

TEST_F(NotificationsUnderOpenbox, QuittingClosesTheShownNotificationBeforeExit) {
    ASSERT_TRUE(bus.ready());
    server.answerOnItsOwnThread();
    ASSERT_TRUE(server.start());
    sys::Process program = launch();
    const auto notify = firstNotify();
    ASSERT_NE(notify.id, 0u);
    ::kill(program.pid(), SIGTERM);
    const auto result = program.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    // Read without polling: the closing has to have reached the server by the time the process is
    // gone.
    EXPECT_TRUE(closed(notify.id)) << "the notification outlived the program";
}

TEST_F(NotificationsUnderOpenbox, AfterAKillTheNextLaunchClosesTheOldNotificationBeforePosting) {
    ASSERT_TRUE(bus.ready());
    server.answerOnItsOwnThread();
    ASSERT_TRUE(server.start());
    sys::Process killed = launch();
    const auto old = firstNotify();
    ASSERT_NE(old.id, 0u);
    // Killed once it has noted the notification for the next start.
    ASSERT_TRUE(desktop::eventually([&] {
        return kept("notifications.json").find("serverID") != std::string::npos;
    })) << kept("notifications.json");
    ::kill(killed.pid(), SIGKILL);
    killed.wait();
    // Nothing has been closed so far, so the first closing seen after this belongs to the next
    // launch.
    ASSERT_TRUE(server.closedSoFar().empty());

    sys::Process next = launch();
    // Entry 0 is the killed program's notification, so this waits for entry 1.
    const auto posted = firstNotify(1);
    EXPECT_NE(posted.id, old.id);
    const auto closedIDs = server.closedSoFar();
    ASSERT_FALSE(closedIDs.empty());
    EXPECT_EQ(closedIDs.front(), old.id);
    // The count kept with the notification proves the order, which two separate lists could not.
    EXPECT_GE(posted.closedBefore, 1u) << "posted while the old notification still showed";
    ::kill(next.pid(), SIGTERM);
    EXPECT_EQ(next.wait().status, sys::ExitStatus::exited(0));
}

// dunst shows its buttons in a context menu through a dmenu-like program; this one notes what it
// was offered and picks Approve.
TEST_F(NotificationsUnderOpenbox, ApproveThroughDunstAnswersTheAgentAndQuittingClosesIt) {
    ASSERT_TRUE(bus.ready());
    for (const char* tool : {"/usr/bin/dunst", "/usr/bin/dunstctl", "/usr/bin/import"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << "needs " << tool << " (packages dunst, imagemagick)";
    const std::string offered = home.path("offered.txt");
    const std::string picker = home.path("pick-approve.sh");
    // The menu comes in on standard input and can be read only once, so it is saved first and the
    // choice is then taken from the file.
    std::ofstream(picker) << "#!/bin/sh\ncat > '" << offered << "'\ngrep -m1 Approve '" << offered << "'\n";
    ::chmod(picker.c_str(), 0700);
    // dunst plays no sound: the program plays its own, here through a player that notes it.
    std::ofstream(home.path("config/glimagents/config.json"))
        << R"({"notificationDwellSeconds": 0, "soundEnabled": true})";
    std::filesystem::create_directories(home.path("bin"));
    const std::string played = home.path("played.txt");
    // Appends its arguments to a file instead of playing, so the sound's path can be looked up
    // later.
    std::ofstream(home.path("bin/pw-play")) << "#!/bin/sh\necho \"$@\" >> '" << played << "'\n";
    ::chmod(home.path("bin/pw-play").c_str(), 0700);
    // Put in front so that this player is found before an installed one, and set before launch()
    // reads the path.
    path = home.path("bin") + ":" + path;
    const std::string configuration = home.path("dunstrc");
    // With full markup dunst parses the body, so an unescaped < would show up as the parse error
    // looked for at the end.
    std::ofstream(configuration) << "[global]\n    dmenu = " << picker << "\n    markup = full\n"
                                 << "[urgency_normal]\n    timeout = 0\n";
    // Uses the fixture's environment as it is at the time of the call, including the changed path.
    auto run = [&](std::vector<std::string> arguments) {
        sys::ProcessOptions options;
        options.arguments = std::move(arguments);
        options.environment = desktopEnvironment();
        options.timeLimit = std::chrono::seconds(60);
        return sys::Process::start(options);
    };
    sys::Process dunst = run({"/usr/bin/dunst", "-print", "-conf", configuration});
    QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    ASSERT_TRUE(desktop::eventually([&] {
        return watcher.interface()
            ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
            .value();
    })) << "dunst did not take the notification server's name";
    const auto displayed = [&] {
        return run({"/usr/bin/dunstctl", "count", "displayed"}).wait().standardOutput;
    };

    sys::Process program = launch();
    ASSERT_TRUE(desktop::eventually([&] { return displayed() == "1\n"; })) << "dunst shows " << displayed();
    std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
    run({"/usr/bin/import", "-window", "root", std::string(GLIM_SCREENSHOTS_DIR) + "/notification-dunst.png"})
        .wait();

    // The arguments the player noted must name the program's own sound file.
    EXPECT_TRUE(desktop::eventually([&] {
        return kept("played.txt").find("/sounds/notification.wav") != std::string::npos;
    })) << "played: "
        << kept("played.txt");

    ASSERT_EQ(run({"/usr/bin/dunstctl", "context"}).wait().status, sys::ExitStatus::exited(0));
    const bool answered = desktop::eventually([&] {
        const std::string history = answeredHistory();
        return history.find("explain-demo") != std::string::npos &&
               history.find("\"notification\"") != std::string::npos &&
               history.find("\"approved\"") != std::string::npos;
    });
    // The picker writes this file while the answer is under way, so it is read after the wait. The
    // buttons are checked before the failure exit, so a missing one is reported even when no
    // answer came.
    std::ifstream menu(offered);
    const std::string choices((std::istreambuf_iterator<char>(menu)), std::istreambuf_iterator<char>());
    for (const char* button : {"Approve", "Deny", "View"})
        EXPECT_NE(choices.find(button), std::string::npos) << button << " was not offered: " << choices;
    if (!answered) {
        ::kill(program.pid(), SIGTERM);
        FAIL() << answeredHistory() << "\n" << program.wait().standardError;
    }

    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait().status, sys::ExitStatus::exited(0));
    // dunst outlives the program here, so a count of 0 means that quitting closed the
    // notification.
    EXPECT_TRUE(desktop::eventually([&] { return displayed() == "0\n"; })) << "quitting left " << displayed();
    ::kill(dunst.pid(), SIGTERM);
    // dunst printed each notification as it took it, but that output is complete only once dunst
    // has ended.
    const auto shown = dunst.wait();
    // The folder's & and < must come through as typed, neither escaped nor taken for tags.
    EXPECT_NE(shown.standardOutput.find("summary: 'Sim (injectable) \u00b7 a&b <repo>'"), std::string::npos)
        << shown.standardOutput;
    EXPECT_NE(shown.standardOutput.find("\"glim.action.approve\": \"Approve\""), std::string::npos)
        << shown.standardOutput;
    EXPECT_EQ(shown.standardError.find("Unable to parse markup"), std::string::npos) << shown.standardError;
}

}  // namespace
}  // namespace glim::app
