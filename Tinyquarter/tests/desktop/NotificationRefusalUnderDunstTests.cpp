/*
 * Carries an approval request from the real queue to a running dunst and back, with the harness
 * made to fail just before the answer arrives. The fixture gives dunst and its tools a home, a bus
 * and a display of the test's own, while the store, clock and failing adapter come from its base.
 * dunst must own the server name before the controller asks for authorisation, and the request
 * must be displayed before the menu is opened. The result is then read from dunst's printed
 * output, the store and dunst's history.
 */
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Notifications/FreedesktopNotifications.hpp"
#include "GlimDesktop/tests/PrivateBus.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationController.hpp"

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace glim::app {
namespace {

// The notification controller over the real queue, posting to dunst on a private bus: Approve
// chosen from dunst's menu on a request whose harness hung up leaves it waiting, and dunst's
// history holds the notice that says so. (dunst forwards only the actions a notification carries,
// and a destructive request carries no Approve, so this is how a refusal reaches a real server.)
class RefusalUnderDunst : public glim::testing::XvfbTestOver<glim::testing::QueueTest> {
protected:
    // Every child gets the same bus address and display, which is how dunstctl reaches the dunst
    // started here. The 60 second limit applies to dunst as well as to the short commands.
    sys::Process run(std::vector<std::string> arguments) const {
        sys::ProcessOptions options;
        options.arguments = std::move(arguments);
        options.environment = {"HOME=" + home.path(), "XDG_RUNTIME_DIR=" + home.path("runtime"),
                               "DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString(),
                               "DISPLAY=" + session().display(), "PATH=/usr/bin:/bin"};
        options.timeLimit = std::chrono::seconds(60);
        return sys::Process::start(options);
    }

    glim::testing::TemporaryDirectory home{"glim-refusal-dunst"};
    desktop::PrivateBus bus;
};

TEST_F(RefusalUnderDunst, AnApproveThatFailsLeavesTheRequestWaitingAndDunstsHistorySaysWhy) {
    if (!sessionReady()) return;
    ASSERT_TRUE(bus.ready());
    for (const char* tool : {"/usr/bin/dunst", "/usr/bin/dunstctl"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << "needs " << tool << " (package dunst)";
    // The runtime directory is expected to be its user's alone, hence the 0700 that follows.
    std::filesystem::create_directories(home.path("runtime"));
    ::chmod(home.path("runtime").c_str(), 0700);
    const std::string picker = home.path("pick-approve.sh");
    // dunst writes its menu to this program's input and takes the printed line as the choice, so
    // printing the first line with Approve in it presses that button.
    std::ofstream(picker) << "#!/bin/sh\ngrep -m1 Approve\n";
    ::chmod(picker.c_str(), 0700);
    // A timeout of 0 keeps normal notices up until something closes them, so the displayed counts
    // don't depend on timing.
    std::ofstream(home.path("dunstrc"))
        << "[global]\n    dmenu = " << picker << "\n[urgency_normal]\n    timeout = 0\n";
    // What dunst prints of each notification it takes, read while it runs.
    const std::string printed = home.path("dunst.out");
    // With exec, dunst replaces the shell and keeps its process id, so the SIGTERM at the end
    // reaches dunst itself.
    sys::Process dunst =
        run({"/bin/sh", "-c",
             "exec /usr/bin/dunst -print -conf '" + home.path("dunstrc") + "' > '" + printed + "'"});
    QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    ASSERT_TRUE(desktop::eventually([&] {
        return watcher.interface()
            ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
            .value();
    })) << "dunst did not take the notification server's name";
    // The output keeps its line end, which is why the comparisons are with "1\n" and "0\n".
    const auto displayed = [&] {
        return run({"/usr/bin/dunstctl", "count", "displayed"}).wait().standardOutput;
    };

    auto center = std::make_shared<desktop::FreedesktopNotifications>(
        bus.connect(QStringLiteral("program")),
        desktop::FreedesktopNotifications::Options{"Glimagents", "glimagents"});
    auto queue = std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    ApprovalNotificationController controller(
        {.center = center,
         .queue = queue,
         .store = store,
         .harnesses = {{HarnessID{"codex"}, {"Codex", true, glim::testing::fullCapabilities()}}},
         .clock = clock});
    controller.requestAuthorization();
    // Authorisation comes back over the bus, so it has to be awaited before a snapshot is applied.
    ASSERT_TRUE(desktop::eventually([&] { return controller.authorised(); }));
    block(approval("a1", "ls", clock->now().secondsSinceReferenceDate));
    controller.applySnapshot(store->snapshot());
    ASSERT_TRUE(desktop::eventually([&] { return displayed() == "1\n"; })) << "dunst shows " << displayed();

    // Set only once the request is on screen, so that posting it succeeds and just the answer
    // fails.
    codex->failure = AdapterError::io("The harness hung up.");
    // A zero status says that the menu was asked for, not that the choice was handled, so what
    // follows is polled.
    ASSERT_EQ(run({"/usr/bin/dunstctl", "context"}).wait().status, sys::ExitStatus::exited(0));
    const std::string reason = AdapterError::io("The harness hung up.").description();
    EXPECT_TRUE(desktop::eventually([&] {
        return glim::testing::contents(printed).find("Not approved") != std::string::npos;
    })) << glim::testing::contents(printed);
    EXPECT_TRUE(desktop::eventually([&] { return displayed() != "0\n"; }));
    std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
    run({"/usr/bin/import", "-window", "root",
         std::string(GLIM_SCREENSHOTS_DIR) + "/notification-refusal-dunst.png"})
        .wait();
    // The request is still in the store and the adapter has recorded no answer, so the failed
    // approval changed neither.
    EXPECT_EQ(store->snapshot().approvals.size(), 1u) << "the request no longer waits";
    EXPECT_TRUE(codex->resolved.empty());

    // Closed, the notice is in dunst's history with the reason.
    ASSERT_EQ(run({"/usr/bin/dunstctl", "close-all"}).wait().status, sys::ExitStatus::exited(0));
    // Kept outside the lambda so that a failure prints the last history read.
    std::string history;
    EXPECT_TRUE(desktop::eventually([&] {
        history = run({"/usr/bin/dunstctl", "history"}).wait().standardOutput;
        return history.find("Not approved") != std::string::npos &&
               history.find("The request is still waiting: " + reason) != std::string::npos;
    })) << history;
    ::kill(dunst.pid(), SIGTERM);
    dunst.wait();
}

}  // namespace
}  // namespace glim::app
