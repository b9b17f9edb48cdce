#include "GlimSimulation/WatchDemo/WatchDemoRun.hpp"

#include <utility>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSimulation/WatchDemo/WatchDemoScript.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::sim {

namespace {

constexpr double letterTimeLimitSeconds = 30;
constexpr double awaySeconds = 1320;

AdapterCapabilities runCapabilities() {
    return AdapterCapabilities{.reportsToolOutcomes = false,
                               .reportsShellApprovalCommands = false,
                               .timingFidelity = TimingFidelity::lossy,
                               .requestsCompletionHandoffs = true,
                               .explainsScripts = false,
                               .interruptsTurns = false,
                               .supervisable = false};
}

}  // namespace

AwayHandoff runWatchDemo(const std::filesystem::path& temporaryRoot, std::shared_ptr<Clock> clock,
                         std::stop_token stopToken) {
    const sys::PrivateDirectory folder = sys::PrivateDirectory::create(temporaryRoot.string(), "");
    const auto handoffs = AwayHandoffStore::make(folder.path(), clock);
    const HarnessIdentity worker{HarnessID{"demo-worker"}, "Demo Worker", SpriteVariantID::neutral(), "#E8A33D"};
    const HarnessIdentity watcher{HarnessID{"demo-watcher"}, "Demo Watcher", SpriteVariantID::neutral(), "#7FC8D9"};
    const sys::Url repository = *sys::parseUrl("file:///demo/limiter");
    const Date start = clock->now();

    const auto store = AgentStore::make(AgentStore::Settings{.circlesThresholds = CirclesThresholds{6, 8, 30},
                                                             .stallThreshold = 600,
                                                             .clock = clock});
    store->registerHarness(worker, runCapabilities());
    const SessionID session = WatchDemoScript::demoSession(worker.id);
    const Date now = clock->now();
    store->apply(AgentEvent{.session = session,
                            .kind = AgentEventKind{AgentEventKind::SessionStarted{
                                WatchDemoScript::demoSessionInfo(session, repository, now)}},
                            .timestamp = now,
                            .observedAt = now});
    const Snapshot snapshot = store->snapshot();
    const Agent* agent = snapshot.agents.empty() ? nullptr : &snapshot.agents.front().get();

    handoffs->followOwnerStatus(OwnerStatus::away, start.advanced(-awaySeconds));
    handoffs->prepare(session, agent, worker, true, start);
    handoffs->receiveHandoff(session, WatchDemoScript::handoffEntry(clock->now()), agent, worker, start);

    const AwayHandoffSnapshot stored = handoffs->snapshot();
    if (stored.records.empty()) throw AdapterError::io("The demo handoff did not arrive.");
    const AwayHandoff handoff = stored.records.front();

    const WatchLetterRequest request = WatchDemoScript::letterRequest(session, handoff.completedAt, std::nullopt);
    const WatchLetter letter =
        request.write(watcher, std::string(WatchDemoScript::watcherExecutable),
                      WatchDemoScript::watcherArguments(handoff.summary), {}, handoff.summary, std::nullopt,
                      letterTimeLimitSeconds, stopToken);
    if (!handoffs->attachWatchLetter(letter, handoff))
        throw AdapterError::io("The demo handoff changed before the letter arrived.");
    handoffs->followOwnerStatus(OwnerStatus::available, clock->now());

    const auto reloaded = AwayHandoffStore::make(folder.path(), clock);
    const AwayHandoffSnapshot saved = reloaded->snapshot();
    if (saved.records.empty() || !saved.records.front().watchLetter)
        throw AdapterError::io("The demo letter could not be read from the handoff.");
    return saved.records.front();
}

}  // namespace glim::sim
