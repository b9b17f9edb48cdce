#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"

// Adapters that offer Watch as a source or a watcher, configured through public fields, and the
// events that put their sessions in a store.
namespace glim::adapters::fakes {

// A harness adapter that offers Watch as a source and as a watcher.
class WatchAdapter : public hooks::fakes::TestAdapter {
public:
    using TestAdapter::TestAdapter;

    AdapterCapabilities capabilities() const override { return capabilities_; }
    std::optional<WatchProvider> watchProvider() const override { return provider; }
    WatchProvider checkWatcherReady(std::stop_token stop) override {
        if (onPreferred) onPreferred();
        return HarnessAdapter::checkWatcherReady(std::move(stop));
    }
    bool commandLineAvailable() const override { return true; }
    WatchProvider validateLetterModel(const std::string& model, std::stop_token) override {
        if (onPreferred) onPreferred();
        WatchProvider chosen = provider.value();
        chosen.model = model;
        return chosen;
    }

    AdapterCapabilities capabilities_{};
    std::optional<WatchProvider> provider{};
    // Runs whenever the adapter is asked for its destination, for tests that act in between.
    std::function<void()> onPreferred{};
};

// A watched harness that hands over evidence and a watcher that writes letters, each recording
// what it was asked for.
class LetterAdapter final : public WatchAdapter {
public:
    using WatchAdapter::WatchAdapter;

    std::optional<WatchLetterRequest> watchLetterRequest(const SessionID& session, Date at,
                                                         std::stop_token) override {
        if (!hasEvidence) return std::nullopt;
        WatchLetterRequest request;
        request.session = session;
        request.completedAt = at;
        request.ownerPrompt =
            oversized ? std::string(WatchLetterRequest::inputLimit + 1, 'x') : "Fix the parser.";
        request.observations = {
            {.kind = WatchLetterRequest::Observation::Kind::command, .text = "make test"}};
        for (int call = 0; call < commandCount; ++call)
            request.observations.push_back(
                {.kind = WatchLetterRequest::Observation::Kind::command,
                 .text = "make -C build/" + std::to_string(call) + " all " + std::string(560, 'a'),
                 .callID = "call-" + std::to_string(call)});
        return request;
    }

    WatchLetter writeWatchLetter(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                                 const WatchProvider& provider, const std::function<void()>& authorise,
                                 std::stop_token) override {
        requests.push_back(request);
        handoffs.push_back(handoff);
        providers.push_back(provider);
        if (beforeReserve) beforeReserve();
        authorise();
        if (failure) std::rethrow_exception(failure);
        return WatchLetter{.watcher = identity(),
                           .session = request.session,
                           .completedAt = request.completedAt,
                           .findings = {{.title = "Tests were skipped", .why = "make test never ran"}},
                           .sessionTitle = "The watcher's title"};
    }

    bool hasEvidence = true;
    bool oversized = false;
    // Commands observed beyond "make test", each with its own call, about 650 bytes apiece.
    int commandCount = 0;
    // Thrown after the attempt was reserved.
    std::exception_ptr failure{};
    // Runs just before the attempt is reserved.
    std::function<void()> beforeReserve{};
    // The request, hand-off text and destination of every letter asked for.
    std::vector<WatchLetterRequest> requests{};
    std::vector<std::optional<std::string>> handoffs{};
    std::vector<WatchProvider> providers{};
};

inline std::shared_ptr<WatchAdapter> sourceAdapter(const std::string& id, const std::string& name) {
    auto adapter = std::make_shared<WatchAdapter>(hooks::fakes::testIdentity(id, name));
    adapter->capabilities_.supervisable = true;
    adapter->capabilities_.reportsSubagentTree = true;
    adapter->provider = WatchProvider{HarnessID{id}, id + "-model", "the " + name + " service", std::nullopt};
    return adapter;
}

inline SessionInfo sessionInfo(const SessionID& session, Date at,
                               std::optional<SessionID> parent = std::nullopt) {
    SessionInfo info;
    info.id = session;
    info.workingDirectory = fileLocation("/work/repo");
    info.repositoryRoot = fileLocation("/work/repo");
    info.startedAt = at;
    info.parentSessionID = std::move(parent);
    return info;
}

inline AgentEvent startedEvent(const SessionInfo& info) {
    return AgentEvent{.session = info.id,
                      .kind = AgentEventKind{AgentEventKind::SessionStarted{info}},
                      .timestamp = info.startedAt,
                      .observedAt = info.startedAt};
}

}  // namespace glim::adapters::fakes
