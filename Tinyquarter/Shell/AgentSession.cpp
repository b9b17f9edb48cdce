/*
 * Decides at launch whether this copy may drive the integrations. It first asks a running copy of
 * the same edition to come forward, then tells the other edition about the launch and, if that one
 * does not quit by itself, lets the user choose. Messages only prepare the way: the file lock
 * alone decides, so a lost or garbled reply can never leave two copies in charge. Exchanges, lock
 * attempts and waits run on workers, while alerts and the final answer stay in the coroutine.
 */
#include "Tinyquarter/Shell/AgentSession.hpp"

#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Shell/InstanceMessage.hpp"

#include <string_view>

namespace glim::app {
namespace {

const sys::Log log("shell");

// The name carries no edition, unlike the port names, so both editions compete for the same lock.
constexpr std::string_view lockName = "org.glimagents.agent-session.lock";

AppEdition otherEdition(AppEdition edition) {
    return edition == AppEdition::standard ? AppEdition::local : AppEdition::standard;
}

std::string instancePortName(AppEdition edition) {
    return std::string(toString(edition)) + ".instance";
}

struct Answer {
    // Something of ours listened at the port.
    bool listening = false;
    // None when no reply we understand came.
    std::optional<InstanceReply> reply;
};

// Keeps three cases apart: nobody listening, a listener without a usable reply, and a decoded
// reply. The middle one matters because acquire() still grants such a peer time to release the
// lock.
Answer exchange(const std::string& port, const InstanceMessage& message,
                const sys::LocalPortClientLimits& limits) {
    const auto answer = sys::LocalPort::request(port, message.encoded(), limits);
    if (answer.outcome == sys::LocalPortExchange::Outcome::noListener) return {};
    if (answer.outcome != sys::LocalPortExchange::Outcome::replied) return {true, std::nullopt};
    return {true, InstanceReply::decode(answer.reply)};
}

struct LockAttempt {
    std::unique_ptr<sys::FileLock> lock;
    std::optional<std::string> failure;  // set when the lock file itself is refused
};

// Both fields empty means another process holds the lock, which is worth another try. A failure
// text means the lock file itself cannot be used, and waiting would not help.
LockAttempt tryLock(const std::string& path) {
    try {
        return {std::make_unique<sys::FileLock>(sys::FileLock::tryOnce(path)), std::nullopt};
    } catch (const sys::FileLockBusyError&) {
        return {};
    } catch (const Error& error) {
        return {nullptr, error.description()};
    }
}

void showFailure(desktop::Alerts& alerts) {
    alerts.inform("Couldn’t start agent integrations", "Quit any other copy of Glimagents and try again.");
}

}  // namespace

std::optional<AgentSession::Places> AgentSession::places(AppEdition edition) {
    const auto lockPath = sys::localPortPath(lockName);
    const auto ownPort = sys::localPortPath(instancePortName(edition));
    const auto otherPort = sys::localPortPath(instancePortName(otherEdition(edition)));
    // All three paths are needed, so one missing path makes the whole answer none.
    if (!lockPath || !ownPort || !otherPort) return std::nullopt;
    return Places{*lockPath, *ownPort, *otherPort};
}

// The parameters are taken by value so that they live in the coroutine's frame across every
// co_await; the worker closures refer to them there.
MainTask AgentSession::acquire(QObject* owner, Request request, std::function<void(Result)> done) {
    const auto limits = request.limits;
    auto askReopen = offMain(owner, [&] {
        return exchange(request.places.ownPort, InstanceMessage{InstanceMessage::Kind::reopen}, limits);
    });
    const auto reopen = co_await askReopen;
    // Any reply that decodes ends this launch. A copy that listens but gives no such reply does
    // not; the lock attempt below then settles it.
    if (reopen.reply) {
        done({Outcome::reopened, nullptr});
        co_return;
    }

    auto announce = offMain(owner, [&] {
        return exchange(request.places.otherPort,
                        InstanceMessage{InstanceMessage::Kind::launching, request.sharedAgentLock}, limits);
    });
    const auto peer = co_await announce;
    // A peer that answers that it quits needs no question, and the launch goes straight on to
    // waiting for the lock.
    if (peer.reply && !peer.reply->quits) {
        const std::string here(displayName(request.edition));
        const std::string there(displayName(otherEdition(request.edition)));
        const auto choice = request.alerts->ask("Switch to " + here + "?",
                                                "This will quit " + there +
                                                    " and move agent integrations here. Finish any waiting "
                                                    "approvals before switching.",
                                                "Switch", "Cancel");
        // No quit message has been sent at this point, so the other edition keeps running.
        if (choice == desktop::Alerts::Choice::cancel) {
            done({Outcome::cancelled, nullptr});
            co_return;
        }
        auto askQuit = offMain(owner, [&] {
            exchange(request.places.otherPort, InstanceMessage{InstanceMessage::Kind::quit}, limits);
        });
        // The reply to the quit request is ignored, since only the released lock shows that the
        // peer has let go.
        co_await askQuit;
    }

    // Without a peer one attempt decides; a peer that is quitting (it may close its port before
    // its reply is out) gets the switch's time to let go.
    const int checks = peer.listening ? switchChecks : 1;
    for (int check = 1; check <= checks; ++check) {
        auto attemptLock = offMain(owner, [&] { return tryLock(request.places.lockPath); });
        LockAttempt attempt = co_await attemptLock;
        if (attempt.lock) {
            done({Outcome::acquired, std::move(attempt.lock)});
            co_return;
        }
        if (attempt.failure) {
            log.error("cannot use the agent-session lock {}: {}", request.places.lockPath, *attempt.failure);
            break;
        }
        if (check < checks) {
            auto interval = offMain(owner, [&] { request.clock->sleepForContinuous(switchInterval, {}); });
            co_await interval;
        }
    }
    // Reached when the lock stayed busy for every check as well as when its file was refused.
    showFailure(*request.alerts);
    done({Outcome::failed, nullptr});
}

}  // namespace glim::app
