/*
 * Runs the sleep inhibitor against a real dbus-daemon and a small logind substitute, and
 * onMainsPower() against supply directories written for each case. The order of setup matters: the
 * bus must accept connections, then DBUS_SYSTEM_BUS_ADDRESS must name it, and only then may
 * StandInLogind be built, since it finds the bus through that variable, as hold() does. The
 * substitute answers on its own thread while the test thread waits inside hold(), so what both
 * touch is atomic or behind a mutex.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <systemd/sd-bus.h>

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Power/PowerSupply.hpp"
#include "GlimSystem/Power/SleepInhibitor.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::sys {
namespace {

// A private message bus that lets anyone own any name.
class PrivateBus {
public:
    explicit PrivateBus(const glim::testing::TemporaryDirectory& folder) : socket_(folder.path("bus")) {
        std::ofstream(folder.path("bus.conf"))
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><listen>unix:path="
            << socket_
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
        ProcessOptions options;
        options.arguments = {"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                             "--config-file=" + folder.path("bus.conf")};
        options.standardError = ErrorOutput::discard;
        options.timeLimit = std::chrono::minutes(2);
        daemon_.emplace(Process::start(options));
        // The socket file appears at bind, before the daemon listens: only a connection tells.
        for (int tries = 0; tries < 1000 && !accepts(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::string address() const { return "unix:path=" + socket_; }
    // The constructor gives up quietly after 1000 tries, so a test has to assert this before using
    // the bus.
    bool ready() const { return accepts(); }

private:
    bool accepts() const {
        try {
            UnixSocket::connect(socket_, std::chrono::milliseconds(100));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    std::string socket_;
    std::optional<Process> daemon_;
};

// Stands in for logind: answers Inhibit with one end of a pipe and keeps the other, so the test
// sees the block end when the holder closes its copy.
class StandInLogind {
public:
    struct Call {
        // The strings of one Inhibit request in the order sent: what to block, who asks, why, and
        // the mode.
        std::vector<std::string> arguments;
    };

    StandInLogind() {
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_GE(sd_bus_open_system(&bus_), 0);
        EXPECT_GE(sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", vtable, this),
                  0);
        // The name is requested before the thread starts, so hold() can find the service as soon
        // as the constructor returns.
        EXPECT_GE(sd_bus_request_name(bus_, "org.freedesktop.login1", 0), 0);
        serving_ = std::thread([this] {
            while (!stop_) {
                // A positive result means something was processed and more may be queued, so it
                // tries again before waiting.
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                // The wait is in microseconds: stop_ is noticed within about 20 ms even on a
                // silent bus.
                sd_bus_wait(bus_, 20'000);
            }
        });
    }

    ~StandInLogind() {
        stop_ = true;
        // The thread uses bus_ until it ends, so the join must come before the close.
        serving_.join();
        sd_bus_flush_close_unref(bus_);
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Whether the holder's end of the latest block is still open.
    bool held() const {
        std::lock_guard lock(mutex_);
        // Nothing is ever written to the pipe, so the read end stays quiet until every copy of the
        // write end is closed.
        pollfd watch{watched_.get(), POLLIN, 0};
        return ::poll(&watch, 1, 0) == 0;
    }

    // Waits for the holder's end to close; the bus may drop its own copy of the descriptor only
    // just after the reply has gone out.
    bool released() const {
        // Kept locked for the whole wait of up to ten seconds; an Inhibit call arriving meanwhile
        // would wait as well.
        std::lock_guard lock(mutex_);
        pollfd watch{watched_.get(), POLLIN, 0};
        return ::poll(&watch, 1, 10'000) == 1 && (watch.revents & POLLHUP) != 0;
    }

    // As logind does when it restarts: the block is gone.
    void dropBlock() {
        std::lock_guard lock(mutex_);
        // Closing the read end raises an error condition on the holder's write end, which is what
        // holding() looks for.
        watched_ = FileDescriptor();
    }

    std::atomic<bool> refuse = false;

private:
    static int inhibit(sd_bus_message* message, void* self, sd_bus_error* error) {
        auto* stand = static_cast<StandInLogind*>(self);
        const char* values[4] = {};
        const int code = sd_bus_message_read(message, "ssss", &values[0], &values[1], &values[2], &values[3]);
        if (code < 0) return code;
        // Refused before anything is recorded, so calls() lists accepted requests only.
        if (stand->refuse) {
            return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied",
                                    "Access denied to inhibiting sleep");
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
        {
            std::lock_guard lock(stand->mutex_);
            stand->calls_.push_back({{values[0], values[1], values[2], values[3]}});
            stand->watched_ = FileDescriptor(ends[0]);
        }
        // The message takes its own duplicate of the write end. The local one must be closed
        // afterwards, or the pipe would never hang up when the holder lets go.
        const int replied = sd_bus_reply_method_return(message, "h", ends[1]);
        ::close(ends[1]);
        return replied;
    }

    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    // Started in the constructor body, when the members declared below are already initialised.
    std::thread serving_;
    std::atomic<bool> stop_ = false;
    // Guards calls_ and watched_, which the serving thread writes and the test thread reads.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    FileDescriptor watched_;
};

// Folds both outcomes into one string, so a single comparison checks success or the exact reason.
std::string failureOf(SleepInhibitor& inhibitor) {
    try {
        inhibitor.hold();
    } catch (const Error& error) {
        return error.what();
    }
    return "held";
}

TEST(SleepInhibitor, HoldsOffSleepThroughLogindAndReleasesByClosing) {
    glim::testing::TemporaryDirectory folder("glim-bus");
    PrivateBus bus(folder);
    ASSERT_TRUE(bus.ready());
    glim::testing::ScopedEnvironment environment;
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    StandInLogind logind;
    const std::unique_ptr<SleepInhibitor> inhibitor =
        logindSleepInhibitor("Glimagents", "Claude Code recovery retry pending");

    EXPECT_EQ(failureOf(*inhibitor), "held");
    EXPECT_TRUE(inhibitor->holding());
    // Holding again while held must not ask logind again; the count of one call below proves it.
    EXPECT_EQ(failureOf(*inhibitor), "held");
    ASSERT_EQ(logind.calls().size(), 1u);
    EXPECT_EQ(
        logind.calls()[0].arguments,
        (std::vector<std::string>{"sleep", "Glimagents", "Claude Code recovery retry pending", "block"}));
    EXPECT_TRUE(logind.held());

    // With the block lost, hold() has to notice and send a second request, rather than trust the
    // descriptor it still has.
    logind.dropBlock();
    EXPECT_FALSE(inhibitor->holding());
    EXPECT_EQ(failureOf(*inhibitor), "held");
    EXPECT_EQ(logind.calls().size(), 2u);
    EXPECT_TRUE(logind.held());

    inhibitor->release();
    EXPECT_FALSE(inhibitor->holding());
    EXPECT_TRUE(logind.released());

    // Works only after the release above: while a block is held, hold() returns before asking and
    // would never meet the refusal.
    logind.refuse = true;
    EXPECT_EQ(failureOf(*inhibitor), "logind refused to hold off sleep: Access denied to inhibiting sleep");
    EXPECT_FALSE(inhibitor->holding());
}

TEST(SleepInhibitor, ABusWithoutLogindOrNoBusIsAnError) {
    glim::testing::TemporaryDirectory folder("glim-bus");
    PrivateBus bus(folder);
    ASSERT_TRUE(bus.ready());
    glim::testing::ScopedEnvironment environment;
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    const std::unique_ptr<SleepInhibitor> inhibitor = logindSleepInhibitor("Glimagents", "why");
    // The bus itself is reachable, but nobody owns the logind name on it, so the call fails and
    // not the connection.
    EXPECT_TRUE(failureOf(*inhibitor).starts_with("logind refused to hold off sleep: "))
        << failureOf(*inhibitor);
    // The same inhibitor sees the new address because hold() opens a fresh connection each time.
    // No socket exists at this path.
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder.path("nothing"));
    EXPECT_TRUE(failureOf(*inhibitor).starts_with("Cannot reach the system bus: ")) << failureOf(*inhibitor);
}

TEST(PowerSupply, OnlyABatteryWithoutOnlineMainsIsNotMainsPower) {
    struct Supply {
        std::string name;
        std::string type;
        std::string online;
    };
    struct Case {
        const char* name;
        std::vector<Supply> supplies;
        bool mains;
    };
    // Values end in a newline as they do in sysfs, which firstWord() strips. In the USB case the
    // port is online but not of type Mains, so the mouse battery decides.
    const std::vector<Case> cases = {
        {"nothing listed", {}, true},
        {"battery alone", {{"BAT0", "Battery\n", ""}}, false},
        {"battery, mains offline", {{"BAT0", "Battery\n", ""}, {"AC", "Mains\n", "0\n"}}, false},
        {"battery, mains online", {{"BAT0", "Battery\n", ""}, {"ACAD", "Mains\n", "1\n"}}, true},
        {"a USB port and a peripheral battery",
         {{"ucsi", "USB\n", "1\n"}, {"hid-mouse", "Battery\n", ""}},
         false},
        {"mains only", {{"AC", "Mains\n", "1\n"}}, true},
    };
    for (const Case& c : cases) {
        glim::testing::TemporaryDirectory folder("glim-power");
        for (const Supply& supply : c.supplies) {
            std::filesystem::create_directories(folder.path(supply.name));
            std::ofstream(folder.path(supply.name + "/type")) << supply.type;
            // An empty value stands for a supply without an `online` file.
            if (!supply.online.empty()) std::ofstream(folder.path(supply.name + "/online")) << supply.online;
        }
        EXPECT_EQ(onMainsPower(folder.path()), c.mains) << c.name;
    }
    // A directory that cannot be opened lists no battery, so it counts as mains.
    EXPECT_TRUE(onMainsPower("/nonexistent/power_supply"));
}

}  // namespace
}  // namespace glim::sys
