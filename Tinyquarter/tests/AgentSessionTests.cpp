/*
 * Starts an agent session against real lock files and local ports in a temporary directory, then
 * checks who ends up with the lock, which messages went out and which alerts appeared. Peer plays
 * a running copy of the other edition. Waiting runs on a manual clock, so a test can read exactly
 * how long the code waited. The fixture's acquire turns the callback interface into a plain call
 * by pumping events until the outcome has arrived.
 */
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Net/LocalPort.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Shell/AgentSession.hpp"
#include "Tinyquarter/Shell/InstanceMessage.hpp"
#include "Tinyquarter/Shell/InstancePort.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace glim::app {
namespace {

using Outcome = AgentSession::Outcome;
using testing::RecordingAlerts;

const std::string failure = "Couldn’t start agent integrations";

// The other edition's running copy, as its instance port and lock show it.
class Peer {
public:
    enum class Behaviour {
        quitsWhenAsked,  // answers "launching" with no, quits on "quit"
        quitsByItself,   // answers "launching" with yes and lets go
        neverQuits,      // says it quits but keeps the lock
    };

    // Takes the lock before the port opens, so whoever gets an answer from this peer also finds
    // the lock held.
    Peer(const AgentSession::Places& places, Behaviour behaviour)
        : lock_(std::make_unique<sys::FileLock>(sys::FileLock::tryOnce(places.lockPath))) {
        port_ = sys::LocalPort::open(
            places.otherPort, [this, behaviour](const std::string& line, std::stop_token) {
                const auto message = InstanceMessage::decode(line);
                // A line that cannot be decoded is recorded as reopen, a kind that no test here
                // expects from a peer, so it upsets the comparison.
                received.push_back(message ? message->kind : InstanceMessage::Kind::reopen);
                bool quits = message && message->kind == InstanceMessage::Kind::quit;
                if (message && message->kind == InstanceMessage::Kind::launching) {
                    quits = behaviour != Behaviour::quitsWhenAsked;
                }
                // The lock is let go before the reply is returned, so after a yes from a quitting
                // peer the asker's first check finds it free. neverQuits gives the same yes and
                // keeps the lock.
                if (quits && behaviour != Behaviour::neverQuits) {
                    const std::lock_guard guard(mutex_);
                    lock_.reset();
                }
                return std::optional<std::string>(InstanceReply{quits}.encoded());
            });
    }

    std::vector<InstanceMessage::Kind> received;

private:
    std::mutex mutex_;
    std::unique_ptr<sys::FileLock> lock_;
    // Declared last and so destroyed first, while the mutex and the lock that the handler uses
    // still exist.
    std::unique_ptr<sys::LocalPort> port_;
};

class AgentSessionTest : public ::testing::Test {
protected:
    AgentSessionTest() { glim::testing::qtApplication(); }

    // Pumps until the callback has fired, because result and owner live on this stack frame. The
    // returned result owns the lock, so a caller that keeps it keeps the lock held.
    std::optional<AgentSession::Result> acquire(AppEdition edition = AppEdition::standard) {
        QObject owner;
        std::optional<AgentSession::Result> result;
        AgentSession::acquire(&owner,
                              {.edition = edition, .places = places, .alerts = &alerts, .clock = clock},
                              [&](AgentSession::Result done) { result = std::move(done); });
        EXPECT_TRUE(testing::pumpUntil([&] { return result.has_value(); }, clock.get()));
        return result;
    }

    glim::testing::TemporaryDirectory directory{"glim-lock"};
    AgentSession::Places places{directory.path("agent-session.lock"), directory.path("own.instance"),
                                directory.path("other.instance")};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{0});
    RecordingAlerts alerts;
};

TEST_F(AgentSessionTest, AloneTakesTheLockWithoutADialogAndAStaleLockFileDoesNotCount) {
    // What counts is a lock that someone holds, not a file that exists: the leftover file is there
    // and the lock is still granted. The second attempt at the end must find it busy, since result
    // is still alive.
    directory.write("agent-session.lock", "left by a crashed copy");
    const auto result = acquire();
    EXPECT_EQ(result->outcome, Outcome::acquired);
    EXPECT_TRUE(result->lock);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_THROW(sys::FileLock::tryOnce(places.lockPath), sys::FileLockBusyError);
}

TEST_F(AgentSessionTest, ASecondCopyOfTheSameEditionAsksTheFirstToReopenAndTakesNothing) {
    const auto lock = sys::FileLock::tryOnce(places.lockPath);
    std::atomic<int> reopened = 0;
    const auto port =
        InstancePort::open(places.ownPort, AppEdition::standard, {.reopen = [&] { ++reopened; }, .quit = {}});
    const auto result = acquire();
    EXPECT_EQ(result->outcome, Outcome::reopened);
    EXPECT_FALSE(result->lock);
    EXPECT_TRUE(testing::pumpUntil([&] { return reopened == 1; }));
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(AgentSessionTest, AHeldLockWithNobodyAnsweringShowsTheFailureAlert) {
    const auto lock = sys::FileLock::tryOnce(places.lockPath);
    const auto result = acquire();
    EXPECT_EQ(result->outcome, Outcome::failed);
    EXPECT_EQ(alerts.shown, std::vector<std::string>{failure});
    // Nobody answers on either port, so there is nothing to wait for and the clock has not moved.
    EXPECT_EQ(clock->continuous(), std::chrono::nanoseconds(0));
}

TEST_F(AgentSessionTest, ASymbolicLinkAtTheLockPathIsRefused) {
    // Nobody holds a lock in this test; the link alone makes the attempt fail, although its target
    // is an ordinary file.
    const std::string target = directory.write("elsewhere", "");
    ASSERT_EQ(::symlink(target.c_str(), places.lockPath.c_str()), 0);
    const auto result = acquire();
    EXPECT_EQ(result->outcome, Outcome::failed);
    EXPECT_EQ(alerts.shown, std::vector<std::string>{failure});
}

TEST_F(AgentSessionTest, SwitchingQuitsTheOtherEditionAndTakesTheLockOnTheFirstCheck) {
    Peer peer(places, Peer::Behaviour::quitsWhenAsked);
    const auto result = acquire(AppEdition::local);
    EXPECT_EQ(result->outcome, Outcome::acquired);
    EXPECT_EQ(alerts.shown, std::vector<std::string>{"Switch to Glimagents Local?"});
    // The peer answers launching with no, which leads to the question; quit follows once the
    // switch has been agreed to.
    EXPECT_EQ(peer.received, (std::vector<InstanceMessage::Kind>{InstanceMessage::Kind::launching,
                                                                 InstanceMessage::Kind::quit}));
    EXPECT_EQ(clock->continuous(), std::chrono::nanoseconds(0));
}

TEST_F(AgentSessionTest, APeerThatQuitsByItselfGetsNoDialog) {
    Peer peer(places, Peer::Behaviour::quitsByItself);
    const auto result = acquire();
    EXPECT_EQ(result->outcome, Outcome::acquired);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(AgentSessionTest, CancelEndsWithoutAFurtherMessageOrAQuit) {
    Peer peer(places, Peer::Behaviour::quitsWhenAsked);
    alerts.answer = desktop::Alerts::Choice::cancel;
    const auto result = acquire();
    EXPECT_EQ(result->outcome, Outcome::cancelled);
    EXPECT_EQ(alerts.shown, std::vector<std::string>{"Switch to Glimagents?"});
    EXPECT_EQ(peer.received, std::vector<InstanceMessage::Kind>{InstanceMessage::Kind::launching});
}

TEST_F(AgentSessionTest, APeerThatNeverLetsGoIsGivenTenSecondsOnTheContinuousClock) {
    Peer peer(places, Peer::Behaviour::neverQuits);
    const auto result = acquire();
    EXPECT_EQ(result->outcome, Outcome::failed);
    EXPECT_EQ(alerts.shown, std::vector<std::string>{failure});
    // The first check comes at once and one interval lies between two checks, so n checks wait n -
    // 1 times; three checks, for example, would wait twice.
    EXPECT_EQ(clock->continuous(), AgentSession::switchInterval * (AgentSession::switchChecks - 1));
}

TEST_F(AgentSessionTest, TheLocalEditionQuitsForTheStandardOneUnlessItSharesTheLock) {
    struct Case {
        AppEdition receiver;
        bool shared;
        bool quits;
    };
    // Asks the port directly, without acquire. The local receiver gives way when the lock is not
    // shared; with a shared lock it answers no, as the standard one does here.
    for (const Case each : {Case{AppEdition::local, false, true}, Case{AppEdition::local, true, false},
                            Case{AppEdition::standard, false, false}}) {
        std::atomic<int> quits = 0;
        const auto port =
            InstancePort::open(places.ownPort, each.receiver, {.reopen = {}, .quit = [&] { ++quits; }});
        const auto answer = sys::LocalPort::request(
            places.ownPort, InstanceMessage{InstanceMessage::Kind::launching, each.shared}.encoded());
        EXPECT_EQ(InstanceReply::decode(answer.reply), InstanceReply{each.quits});
        EXPECT_TRUE(testing::pumpUntil([&] { return quits == (each.quits ? 1 : 0); }));
    }
}

TEST_F(AgentSessionTest, AsRootAPortOfAnotherUserIsNotAPeer) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to serve a port as another user";
    const auto lock = sys::FileLock::tryOnce(places.lockPath);
    // The child runs as user 65534 and has to create its port in this directory, so the directory
    // is handed over first.
    ASSERT_EQ(::chown(directory.path().c_str(), 65534, 65534), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, since after setuid the process may no longer change it.
        // _exit ends the child without running cleanup that belongs to the test process, such as
        // removing the directory.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const auto port = sys::LocalPort::open(places.otherPort, [](const std::string&, std::stop_token) {
            return std::optional<std::string>(InstanceReply{false}.encoded());
        });
        ::pause();
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the port's file, so that acquire really meets a foreign port and does not fail
    // merely because none is there yet.
    while (::access(places.otherPort.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
        ::usleep(1000);
    }
    const auto result = acquire();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(result->outcome, Outcome::failed);
    // No "Switch" question: the foreign port was not believed.
    EXPECT_EQ(alerts.shown, std::vector<std::string>{failure});
}

}  // namespace
}  // namespace glim::app
