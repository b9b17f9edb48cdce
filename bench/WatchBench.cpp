// The Watch views against their own baselines in the same run: a picker of five watchers whose
// letter-model lookups take 300 ms each resolves every row within 1.5 times one lookup (they run
// at once); the evidence text of a request near the letter input limit is built within 3 times
// fitting that request to the limit; taking 500 agents with 50 selections in the ledger costs
// within 2 times building the 500-entry agent map alone.
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimDesktop/Dialogs/Dialogs.hpp"
#include "GlimDesktop/Dialogs/Sheet.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimTesting/StubAdapter.hpp"
#include "Tinyquarter/Watch/WatchController.hpp"
#include "Tinyquarter/Watch/WatchEvidenceView.hpp"
#include "Tinyquarter/Watch/WatchPicker.hpp"
#include "Tinyquarter/Watch/WatchPickerRow.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace glim;
using namespace std::chrono_literals;

// Real sleeping time. Five lookups one after another would take 5 × 300 = 1500 ms, far over the
// 1.5 × 300 = 450 ms that the budget in `main` leaves the picker, so a loss of concurrency cannot
// hide in noise.
constexpr auto lookupTime = 300ms;

// A watcher whose readiness check takes as long as a harness CLI run.
class SlowWatcher final : public glim::testing::StubAdapter {
public:
    explicit SlowWatcher(std::string id) : StubAdapter({{id}, id, SpriteVariantID{"codex"}, "#3aa89a"}) {}
    AdapterCapabilities capabilities() const override {
        AdapterCapabilities capabilities;
        capabilities.supervisable = true;
        return capabilities;
    }
    // Answers at once; the waiting is in `checkWatcherReady` alone, which hands back this same
    // provider.
    std::optional<WatchProvider> watchProvider() const override {
        return WatchProvider{identity().id, "luna-small", "provider", std::nullopt};
    }
    // Blocks the calling thread for the whole `lookupTime` and ignores the stop token, so a check
    // that is cancelled still runs to its end.
    WatchProvider checkWatcherReady(std::stop_token) override {
        std::this_thread::sleep_for(lookupTime);
        return *watchProvider();
    }
};

// Alerts that answer at once; the picker is the only dialog here.
class NoAlerts final : public desktop::Dialogs {
public:
    // Calls `done` with the escape button before returning, so a caller must be ready for its
    // callback to run inside `show`.
    void show(QWidget*, Request request, std::function<void(std::size_t)> done) override {
        done(request.escapeButton);
    }
};

const Date now{800'000'000};
// Belongs to the harness "source", the first adapter that `World` registers.
const SessionID watched{{"source"}, "watched"};

// What the benchmarks share. A controller receives bare pointers to `timers` and `alerts`, so each
// one has to be gone before the `World` is; the benchmarks keep theirs in local variables.
struct World {
    sys::PrivateDirectory folder = sys::PrivateDirectory::createTemporary("glim-watch-bench-");
    desktop::ManualUiTimers timers;
    NoAlerts alerts;
    std::shared_ptr<AgentStore> store = AgentStore::make({});
    std::vector<std::shared_ptr<HarnessAdapter>> adapters;

    World() {
        // Index 0 is the watched session's own harness and the watchers follow at 1 to 5, which is
        // why `BM_OneLookup` asks `adapters[1]`.
        adapters.push_back(std::make_shared<SlowWatcher>("source"));
        for (int index = 0; index < 5; ++index)
            adapters.push_back(std::make_shared<SlowWatcher>("watcher-" + std::to_string(index)));
        // The store has to hold the watched session before `presentWatch` is asked about it.
        store->apply(
            AgentEvent{.session = watched,
                       .kind = {AgentEventKind::SessionStarted{SessionInfo{.id = watched, .startedAt = now}}},
                       .timestamp = now,
                       .observedAt = now});
    }

    // Each call makes a new controller over the same store and folder, so a ledger written into
    // the folder beforehand is the one that the new controller works with.
    std::unique_ptr<app::WatchController> controller() {
        return std::make_unique<app::WatchController>(app::WatchController::Setup{
            .adapters = adapters,
            .stateDirectory = folder.path(),
            .store = store,
            .inbox = AwayHandoffStore::make(folder.path()),
            .preferences = {.enabled = true, .callsPerSession = 4, .callsPerDay = 40},
            .timers = &timers,
            .alerts = &alerts});
    }
};

// A pointer rather than a plain global object, because `main` has to build it after the
// `QApplication` and destroy it before that goes.
std::unique_ptr<World> world;

// Passes over hidden and finished sheets, so that a sheet closed by the last iteration is not
// taken for the new one. Null while no sheet is up.
desktop::Sheet* shownSheet() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<desktop::Sheet*>(window);
            sheet && sheet->isVisible() && !sheet->isFinished())
            return sheet;
    return nullptr;
}

// Handles what is pending for at most about 5 ms and does not wait for more, so the loops around
// it poll their condition closely.
void runEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_OneLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(world->adapters[1]->preferredWatchProvider({}, {}));
}
// A sleeping thread uses hardly any CPU time, so the wall clock has to be measured. The iteration
// count and the real-time setting also become part of the benchmark's name, which the budget table
// in `main` must repeat exactly.
BENCHMARK(BM_OneLookup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PickerOfFiveResolved(benchmark::State& state) {
    auto controller = world->controller();
    for (auto _ : state) {
        controller->presentWatch(watched, nullptr, [](const std::string&) {});
        app::WatchPicker* picker = nullptr;
        // Looks again on each call, since the sheet and its rows appear only as events run. Row 0
        // is not waited for; every later row has to be available.
        const auto resolved = [&] {
            if (desktop::Sheet* sheet = shownSheet()) picker = sheet->findChild<app::WatchPicker*>();
            if (!picker) return false;
            for (std::size_t row = 1; row < picker->rows().size(); ++row)
                if (!picker->rows()[row]->isAvailable()) return false;
            return true;
        };
        while (!resolved()) runEvents();
        // Closing the sheet is not part of resolving the rows. The loop below has to see the
        // controller stop showing before the next iteration presents its own picker.
        state.PauseTiming();
        shownSheet()->finish(desktop::Sheet::cancel);
        while (controller->isShowing()) runEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PickerOfFiveResolved)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Records of about 1 KiB each up to just under the letter input limit.
WatchLetterRequest nearLimit() {
    WatchLetterRequest request{.session = watched, .completedAt = now, .ownerPrompt = "Port the parser."};
    // 60 × 900 = 54,000 characters of text before names and JSON are added. The fill letter moves
    // from 'a' to 'z' and starts again at index 26.
    for (int index = 0; index < 60; ++index) {
        request.observations.push_back(
            {.kind = WatchLetterRequest::Observation::Kind::commandResult,
             .text = std::string(900, 'a' + index % 26),
             .location = WatchLetter::Location{"src/file" + std::to_string(index) + ".c", {index}}});
    }
    return request;
}

void BM_PromptWithinLimits(benchmark::State& state) {
    const WatchLetterRequest request = nearLimit();
    for (auto _ : state) benchmark::DoNotOptimize(request.promptWithinLimits(std::nullopt));
}
BENCHMARK(BM_PromptWithinLimits)->Unit(benchmark::kMillisecond);

void BM_EvidenceText(benchmark::State& state) {
    const WatchLetterRequest request = nearLimit();
    // The view is built anew each time, so its construction counts along with the text.
    for (auto _ : state) {
        app::WatchEvidenceView view(request, std::string("Codex · luna-small · provider"));
        benchmark::DoNotOptimize(view.text());
    }
}
BENCHMARK(BM_EvidenceText)->Unit(benchmark::kMillisecond);

// Fifty families of ten: indexes divisible by 10 are roots and the nine after each are its
// children. Index 37 gets the parent "s" + (37 - 7) = "s30", which is already in the list by then.
Snapshot fiveHundredAgents() {
    Snapshot snapshot;
    for (int index = 0; index < 500; ++index) {
        SessionInfo info{.id = {{"source"}, "s" + std::to_string(index)}, .startedAt = now};
        if (index % 10 != 0)
            info.parentSessionID = SessionID{{"source"}, "s" + std::to_string(index - index % 10)};
        snapshot.agents.emplace_back(
            Agent(info, {"source"}, {"codex"}, AgentState{AgentState::Working{}}, now));
    }
    return snapshot;
}

void BM_AgentMapAlone(benchmark::State& state) {
    const Snapshot snapshot = fiveHundredAgents();
    for (auto _ : state) {
        // Made and destroyed inside the loop, so both count towards the floor.
        std::map<SessionID, SharedValue<Agent>> agents;
        for (const SharedValue<Agent>& agent : snapshot.agents) agents.emplace(agent->id, agent);
        benchmark::DoNotOptimize(agents);
    }
}
BENCHMARK(BM_AgentMapAlone)->Unit(benchmark::kMicrosecond);

void BM_UpdateAgentsWithFiftySelections(benchmark::State& state) {
    const Snapshot snapshot = fiveHundredAgents();
    const WatchLedger ledger(WatchLedger::filePath(world->folder.path()));
    ledger.transaction(WatchLedger::LockWait::briefly, [&](WatchLedger::Document& document) {
        // Indexes 0, 10, ... 490 give fifty selections, one for each root agent of the snapshot.
        // They are stored before the controller exists, so that its first reading finds them.
        for (int index = 0; index < 500; index += 10)
            document.selections.push_back(
                {.id = UUID::random(),
                 .session = {{"source"}, "s" + std::to_string(index)},
                 .provider = {{"watcher-0"}, "luna-small", "provider", std::nullopt},
                 .startedAt = now});
    });
    // The first monitoring step reads the fifty selections.
    auto controller = world->controller();
    while (!controller->readout()) runEvents();
    // The same snapshot each time, so this is the cost of a repeated update, with the ledger
    // reading already behind it.
    for (auto _ : state) controller->updateAgents(snapshot);
}
BENCHMARK(BM_UpdateAgentsWithFiftySelections)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform name when the application object is built, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    world = std::make_unique<World>();
    const int status = glim::bench::runAgainstBudgets(
        argc, argv,
        {
            {"BM_PickerOfFiveResolved/iterations:3/real_time", "BM_OneLookup/iterations:3/real_time", 1.5},
            {"BM_EvidenceText", "BM_PromptWithinLimits", 3.0},
            {"BM_UpdateAgentsWithFiftySelections", "BM_AgentMapAlone", 2.0},
        },
        glim::bench::Runs::once);
    // The order matters: the world goes while the application still exists, and the workers are
    // finished after it.
    world.reset();
    app::finishWorkers();
    return status;
}
