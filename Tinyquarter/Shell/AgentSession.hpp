#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimDesktop/Alerts/Alerts.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Net/LocalPort.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace glim::app {

// Only one copy drives the harness integrations: the holder of an exclusive lock on
// "org.glimagents.agent-session.lock" in this user's private endpoint folder (never the shared
// temporary directory, where another user could plant the name or a link). The holder serves its
// edition's instance port, which later launches talk to.
class AgentSession {
public:
    // Where the lock and the two editions' instance ports lie.
    struct Places {
        std::string lockPath;
        std::string ownPort;
        std::string otherPort;
    };
    // None when this user has no private endpoint folder.
    static std::optional<Places> places(AppEdition edition);

    enum class Outcome {
        acquired,
        // Another copy of this edition answered and brings its office forward.
        reopened,
        cancelled,
        // The failure alert was shown.
        failed,
    };

    struct Request {
        AppEdition edition = AppEdition::standard;
        Places places;
        // This build's GLIM_SHARED_AGENT_LOCK, told to the other edition when launching.
        bool sharedAgentLock = false;
        desktop::Alerts* alerts = nullptr;
        std::shared_ptr<const Clock> clock = Clock::system();
        sys::LocalPortClientLimits limits{std::chrono::milliseconds(2'000), 4'096,
                                          std::chrono::milliseconds(2'000)};
    };

    struct Result {
        Outcome outcome = Outcome::failed;
        // Set with `acquired`; released when the process ends.
        std::unique_ptr<sys::FileLock> lock;
    };

    // Runs on the GUI thread and never blocks it: the port exchanges and the waits run on workers.
    // `done` is called once, unless `owner` goes first.
    static MainTask acquire(QObject* owner, Request request, std::function<void(Result)> done);

    static constexpr int switchChecks = 100;
    static constexpr std::chrono::milliseconds switchInterval{100};
};

}  // namespace glim::app
