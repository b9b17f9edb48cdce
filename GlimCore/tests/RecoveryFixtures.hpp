#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlimCore/OwnerStatus/OwnerStatusFile.hpp"
#include "GlimCore/Recovery/RecoveryDocument.hpp"
#include "GlimCore/Recovery/SessionRecoveryWorker.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Gate.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::recovery_test {

using namespace std::chrono_literals;

// 2026-03-01T12:00:00Z; rows give times as seconds after it.
inline const Date noon = ISO8601::parse("2026-03-01T12:00:00Z").value();
inline Date at(double seconds) {
    return noon.advanced(seconds);
}
// Generous: only a broken build ever waits this long.
constexpr auto bound = 10s;

inline SessionRecoveryObservation failed(std::string marker, RecoveryFailureKind kind, double failedAt,
                                         std::optional<double> retryAt = std::nullopt,
                                         std::string session = "s") {
    return {.sessionID = std::move(session),
            .incarnation = "pid:1",
            .marker = std::move(marker),
            .state = "failed",
            .failureKind = kind,
            .failedAt = at(failedAt),
            .retryAt = retryAt ? std::optional<Date>(at(*retryAt)) : std::nullopt,
            .detail = "limit reached"};
}

inline SessionRecoveryObservation reported(std::string marker, std::string state,
                                           std::string incarnation = "pid:1") {
    return {.sessionID = "s",
            .incarnation = std::move(incarnation),
            .marker = std::move(marker),
            .state = std::move(state),
            .detail = "working"};
}

// One continuation handed to a provider, and the phase its job had on disk at that moment.
struct Delivery {
    SessionRecoveryObservation observation;
    std::string messageID;
    std::string prompt;
    std::string phaseOnDisk;
};

// Reports what the test sets and records what it is asked to deliver. `duringDeliver` runs inside
// deliver, before any failure, and may block; calls that overlap are counted.
class FakeProvider final : public SessionRecoveryProvider {
public:
    FakeProvider(std::string id, std::string directory)
        : id_(std::move(id)), directory_(std::move(directory)) {}

    std::string recoveryID() const override { return id_; }

    std::vector<SessionRecoveryObservation> observations(std::stop_token) override {
        const Busy busy(*this);
        std::lock_guard lock(mutex_);
        ++observationCalls;
        if (observationsError) throw Error(*observationsError);
        return reports;
    }

    void deliver(const SessionRecoveryObservation& observation, const std::string& messageID,
                 const std::string& prompt, std::stop_token) override {
        const Busy busy(*this);
        const RecoveryState onDisk = RecoveryDocument::read(directory_);
        const auto job = onDisk.jobs.find(RecoveryState::key(id_, observation.sessionID));
        std::function<void()> during;
        std::optional<std::string> error;
        {
            std::lock_guard lock(mutex_);
            deliveries.push_back(
                {observation, messageID, prompt, job == onDisk.jobs.end() ? "" : job->second.phase});
            during = duringDeliver;
            error = deliveryError;
        }
        if (during) during();
        if (error) throw Error(*error);
    }

    std::vector<Delivery> delivered() const {
        std::lock_guard lock(mutex_);
        return deliveries;
    }

    std::vector<SessionRecoveryObservation> reports;
    std::optional<std::string> observationsError;
    std::optional<std::string> deliveryError;
    std::function<void()> duringDeliver;
    int observationCalls = 0;
    std::atomic<int> overlaps{0};

private:
    class Busy {
    public:
        explicit Busy(FakeProvider& provider) : provider_(provider) {
            if (provider_.active_.fetch_add(1) > 0) ++provider_.overlaps;
        }
        ~Busy() { provider_.active_.fetch_sub(1); }

    private:
        FakeProvider& provider_;
    };

    const std::string id_;
    const std::string directory_;
    mutable std::mutex mutex_;
    std::vector<Delivery> deliveries;
    std::atomic<int> active_{0};
};

using glim::testing::Gate;

class RecoveryTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory temporary{"glim-recovery"};
    std::string stateDirectory = temporary.path("state");
    std::string directory = stateDirectory + "/recovery";
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(noon);
    bool enabled = true;

    std::shared_ptr<FakeProvider> provider(const std::string& id = "pi") {
        return std::make_shared<FakeProvider>(id, directory);
    }

    SessionRecoveryWorker worker(std::vector<std::shared_ptr<SessionRecoveryProvider>> providers) {
        return SessionRecoveryWorker(
            directory, std::move(providers), [this] { return enabled; }, clock);
    }

    void setOwner(OwnerStatus status) const { OwnerStatusFile::write(status, stateDirectory); }

    std::optional<RecoveryJob> job(const std::string& key = "pi:s") const {
        const RecoveryState state = RecoveryDocument::read(directory);
        const auto found = state.jobs.find(key);
        if (found == state.jobs.end()) return std::nullopt;
        return found->second;
    }
};

}  // namespace glim::recovery_test
