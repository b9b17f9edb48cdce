/*
 * Runs the demonstration against one store in a private folder, then opens a second store on the
 * same path and returns the record that one reads. Worker and watcher have separate identities,
 * and a single clock drives both stores, the session's start and the recording.
 */
#include "GlimSimulation/WatchDemo/WatchDemoRun.hpp"

#include <utility>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimSimulation/WatchDemo/WatchDemoScript.hpp"
#include "GlimSimulation/WatchDemo/WatchedHandoff.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::sim {

AwayHandoff runWatchDemo(const std::filesystem::path& temporaryRoot, std::shared_ptr<Clock> clock,
                         std::stop_token stopToken) {
    // Declared before both stores, so it is destroyed after them and its path stays valid while
    // they live.
    const sys::PrivateDirectory folder = sys::PrivateDirectory::create(temporaryRoot.string(), "");
    const auto handoffs = AwayHandoffStore::make(folder.path(), clock);
    const HarnessIdentity worker{HarnessID{"demo-worker"}, "Demo Worker", SpriteVariantID::neutral(),
                                 "#E8A33D"};
    const HarnessIdentity watcher{HarnessID{"demo-watcher"}, "Demo Watcher", SpriteVariantID::neutral(),
                                  "#7FC8D9"};
    const sys::Url repository = *sys::parseUrl("file:///demo/limiter");
    const SessionID session = WatchDemoScript::demoSession(worker.id);
    recordWatchedHandoff(*handoffs,
                         {.worker = worker,
                          .watcher = watcher,
                          .session = WatchDemoScript::demoSessionInfo(session, repository, clock->now())},
                         clock, std::move(stopToken));

    // Built from the path and clock alone, with nothing handed over from the first store, so a
    // letter found here was read back from the folder.
    const auto reloaded = AwayHandoffStore::make(folder.path(), clock);
    const AwayHandoffSnapshot saved = reloaded->snapshot();
    // The empty test must come first, because front() on an empty list is undefined.
    if (saved.records.empty() || !saved.records.front().watchLetter)
        throw AdapterError::io("The demo letter could not be read from the handoff.");
    return saved.records.front();
}

}  // namespace glim::sim
