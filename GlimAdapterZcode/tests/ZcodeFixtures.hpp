/*
 * Gives the adapter tests their hook messages, event filters and an adapter isolated from the real
 * home. A test builds JSON with payload, wraps it with observed for a hook that was merely seen or
 * with requested for one that carries a correlation id, and passes the item to
 * ZcodeAdapterFixture::events. The returned events are then read through kindNames, for their
 * order, or kindsOf, for their content. The fixture keeps one adapter for its lifetime, so what
 * one hook teaches it about a session carries over to the next.
 */
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterZcode/Adapter/ZcodeAdapter.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::zcode::testing {

inline const std::string sessionID = "4b1f0c9e-2d7a-4f3b-8e61-9a0c5d2e7f14";
// The fraction .25 is exact in binary, so equality checks on this time are not upset by rounding.
inline const Date hookTime = Date::fromUnixSeconds(1'798'000'000.25);

// A payload in the shape ZCode sends for its hooks, with the session and a working directory.
inline nlohmann::json payload(const std::string& event, nlohmann::json fields = nlohmann::json::object()) {
    nlohmann::json body = {{"hook_event_name", event}, {"session_id", sessionID}, {"cwd", "/tmp"}};
    // Assigned after the defaults, so a test can replace them: passing "session_id" puts the hook
    // in another session.
    for (auto& [key, value] : fields.items()) body[key] = value;
    return body;
}

// Goes through the transport's own JSON decoding, so the tests exercise the field names of the
// message and not a hand-filled struct.
inline hooks::HookPayload decoded(const nlohmann::json& json) {
    hooks::HookPayload result;
    hooks::fromJson(json, result);
    return result;
}

// Delivery::replayed makes the hook count as delivered late, which affects whether a session start
// is taken as observed.
inline hooks::HookSource::Item observed(const nlohmann::json& json, Date receivedAt = hookTime,
                                        Delivery delivery = Delivery::live) {
    hooks::HookEnvelope envelope{.receivedAt = receivedAt, .payload = decoded(json), .delivery = delivery};
    return hooks::HookSource::Item{hooks::HookSource::Item::Observed{std::move(envelope)}};
}

// The correlation id is what sets this apart from observed: it names the waiting request and
// becomes part of the approval's id.
inline hooks::HookSource::Item requested(const nlohmann::json& json, const std::string& correlationID,
                                         Date receivedAt = hookTime) {
    return hooks::HookSource::Item{hooks::HookSource::Item::Requested{hooks::HookRequest{
        .correlationID = correlationID, .payload = decoded(json), .receivedAt = receivedAt}}};
}

// Copies, so a test may take them from the events of a call it does not keep.
template <class Kind>
std::vector<Kind> kindsOf(const std::vector<AgentEvent>& events) {
    std::vector<Kind> found;
    for (const AgentEvent& event : events)
        if (const auto* kind = std::get_if<Kind>(&event.kind.value)) found.push_back(*kind);
    return found;
}

// The normalised kinds of the events, in order: a short picture of what a hook gave.
inline std::vector<std::string> kindNames(const std::vector<AgentEvent>& events) {
    std::vector<std::string> names;
    for (const AgentEvent& event : events) names.push_back(event.kind.normalisedKind());
    return names;
}

// A ZCode adapter in a home of its own, its files in a temporary folder and its clock in the
// test's hand. The decision channel is on unless a test turns it off.
class ZcodeAdapterFixture {
public:
    explicit ZcodeAdapterFixture(std::map<std::string, std::string> extraSettings = {},
                                 bool decisionChannel = true) {
        // Comes before the adapter is made, so the adapter never sees the real home of whoever
        // runs the tests.
        environment_.isolateHome(home_.path());
        // Only the folders are created. The database, the rollout file and config.json are absent
        // until a test writes them, so the adapter starts with nothing to read.
        std::filesystem::create_directories(rolloutDirectory());
        std::filesystem::create_directories(home_.path("db"));
        configuration_.stateDirectoryPath = home_.path("state");
        configuration_.decisionChannelEnabled = decisionChannel;
        std::map<std::string, std::string> settings = {{"databasePath", databasePath()},
                                                       {"rolloutPath", rolloutDirectory()},
                                                       {"configPath", home_.path("config.json")}};
        // Applied last, so a test can redirect one of the three paths or add a setting of its own.
        for (auto& [key, value] : extraSettings) settings[key] = value;
        configuration_.adapterSettings["zcode"] = settings;
        adapter_ = ZcodeAdapter::make(
            configuration_, {}, clock_,
            [](std::int32_t, std::optional<double>, const std::map<std::string, std::string>&) {
                return std::optional<SessionHost>();
            });
    }

    std::string databasePath() const { return home_.path("db/db.sqlite"); }
    std::string rolloutDirectory() const { return home_.path("rollout"); }
    // The session id is part of the file name, so each session has a rollout file of its own.
    std::string rolloutFile(const std::string& session = sessionID) const {
        return rolloutDirectory() + "/model-io-" + session + ".jsonl";
    }

    ZcodeAdapter& adapter() const { return *adapter_; }
    std::shared_ptr<ZcodeAdapter> shared() const { return adapter_; }
    // The adapter holds the same clock object, so a test that moves it changes the time the
    // adapter sees.
    ManualClock& clock() const { return *clock_; }
    const glim::testing::TemporaryDirectory& home() const { return home_; }
    const Configuration& configuration() const { return configuration_; }

    std::vector<AgentEvent> events(const hooks::HookSource::Item& item) const {
        return adapter_->events(item);
    }
    // Collects what pollTurns hands to its callback, at the current time of the manual clock, so
    // that polled events can be checked like those of a hook.
    std::vector<AgentEvent> poll() const {
        std::vector<AgentEvent> produced;
        adapter_->pollTurns(clock_->now(),
                            [&produced](AgentEvent event) { produced.push_back(std::move(event)); });
        return produced;
    }

private:
    // Declared first and therefore destroyed last: the folder outlives the environment and this
    // fixture's hold on the adapter that uses it.
    glim::testing::TemporaryDirectory home_{"glim-zcode"};
    glim::testing::ScopedEnvironment environment_;
    Configuration configuration_;
    // Starts later than hookTime, so a test can tell the time a hook was received from the time
    // the adapter handled it.
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(hookTime.advanced(1));
    std::shared_ptr<ZcodeAdapter> adapter_;
};

}  // namespace glim::zcode::testing
