// The approval notifications' planning pass over fifty sessions, forty of them waiting on an
// approval, against itself in the same run: a pass whose requests all changed, so each is judged
// again off the GUI thread, and the same snapshot again, which keeps every judgement. The warm
// pass's budget is a fifth of the cold one.
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimDesktop/Notifications/MemoryNotifications.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationController.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace glim;

const Date requestedAt{800'000'000};
constexpr int sessions = 50;
constexpr int waiting = 40;

// Commands as agents write them, some touching files the classifier looks at on disk.
std::string command(int index, int variant) {
    const std::string n = std::to_string(index + variant * 1000);
    switch (index % 4) {
        case 0:
            return "git -C src --no-pager log --oneline -n " + n;
        case 1:
            return "cat > notes-" + n + ".md <<'EOF'\nremove the old build step\nEOF";
        case 2:
            return "npm install --save-dev package-" + n;
        default:
            return "python3 -m pytest tests/test_" + n + ".py -q";
    }
}

// Fifty sessions over five repositories on disk, the first forty waiting on an approval.
struct Planning {
    Planning() {
        store->registerHarness(
            {{"codex"}, "Codex", SpriteVariantID::neutral(), "#3aa89a"},
            AdapterCapabilities{.resolvesApprovals = true, .reportsApprovalRequests = true});
        for (int repository = 0; repository < 5; ++repository) {
            std::filesystem::create_directories(home.path() + "/repo" + std::to_string(repository) + "/.git");
        }
        for (int index = 0; index < sessions; ++index) {
            const SessionID session{{"codex"}, "s" + std::to_string(100 + index)};
            const sys::Url folder =
                *sys::parseUrl("file://" + home.path() + "/repo" + std::to_string(index % 5));
            store->apply(
                AgentEvent{.session = session,
                           .kind = {AgentEventKind::SessionStarted{SessionInfo{
                               .id = session, .workingDirectory = folder, .startedAt = requestedAt}}},
                           .timestamp = requestedAt,
                           .observedAt = requestedAt});
            if (index >= waiting) continue;
            const ApprovalRequest approval{.id = {"a" + std::to_string(index)},
                                           .session = session,
                                           .operation = command(index, 0),
                                           .shellCommand = command(index, 0),
                                           .requestedAt = requestedAt.advanced(index),
                                           .whereToGo = SessionLocation{.workingDirectory = folder},
                                           .answerable = true};
            store->apply(AgentEvent{.session = session,
                                    .kind = {AgentEventKind::Blocked{approval}},
                                    .timestamp = approval.requestedAt,
                                    .observedAt = approval.requestedAt});
        }
        snapshots[0] = store->snapshot();
        snapshots[1] = snapshots[0];
        for (int index = 0; index < waiting; ++index) {
            ApprovalRequest& approval = snapshots[1].approvals[static_cast<std::size_t>(index)];
            approval.operation = approval.shellCommand.emplace(command(index, 1));
        }
        controller = std::make_unique<app::ApprovalNotificationController>(
            app::ApprovalNotificationController::Dependencies{
                .center = center,
                .queue = std::make_shared<ApprovalQueue>(
                    store,
                    std::make_shared<AdapterApprovalResolver>(std::vector<std::shared_ptr<HarnessAdapter>>{}),
                    RiskClassifier{}, nullptr, nullptr),
                .store = store,
                .harnesses = {{HarnessID{"codex"},
                               {"Codex", true, AdapterCapabilities{.resolvesApprovals = true}}}},
                .dwellSeconds = 30,
                .reminderPreferences = {.enabled = false},
                .clock = clock,
                .timers = &timers,
                .onView = [] {},
            });
        controller->requestAuthorization();
        center->settle();
        pass(snapshots[0], waiting);
    }

    // A pass over the snapshot not planned last, whose every request is new to the controller.
    void passOverTheOther() {
        last = 1 - last;
        pass(snapshots[last], waiting);
    }

    // One planning pass, until its `judgements` are back and what it posts has been answered.
    void pass(const Snapshot& snapshot, std::size_t judgements) {
        const std::size_t until = controller->assessments() + judgements;
        controller->applySnapshot(snapshot);
        while (controller->assessments() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        center->settle();
    }

    sys::PrivateDirectory home = sys::PrivateDirectory::createTemporary("glim-notification-bench-");
    std::shared_ptr<AgentStore> store = AgentStore::make(AgentStore::Settings{});
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(requestedAt.advanced(3600));
    desktop::ManualUiTimers timers;
    std::shared_ptr<desktop::MemoryNotifications> center =
        std::make_shared<desktop::MemoryNotifications>(timers);
    std::unique_ptr<app::ApprovalNotificationController> controller;
    Snapshot snapshots[2];
    int last = 0;
};

// Made in main and gone before the application, since it holds Qt objects.
std::unique_ptr<Planning> planning;

void BM_ColdPass(benchmark::State& state) {
    for (auto _ : state) planning->passOverTheOther();
    state.counters["posted"] = static_cast<double>(planning->center->shownRequests().size());
}
BENCHMARK(BM_ColdPass)->Unit(benchmark::kMicrosecond);

void BM_WarmPass(benchmark::State& state) {
    planning->passOverTheOther();
    const Snapshot& snapshot = planning->snapshots[planning->last];
    const std::size_t judgements = planning->controller->assessments();
    for (auto _ : state) planning->pass(snapshot, 0);
    if (planning->controller->assessments() != judgements)
        state.SkipWithError("a warm pass judged a request again");
}
BENCHMARK(BM_WarmPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    planning = std::make_unique<Planning>();
    const int status = glim::bench::runAgainstBudgets(argc, argv, {{"BM_WarmPass", "BM_ColdPass", 0.2}},
                                                      glim::bench::Runs::once);
    planning.reset();
    return status;
}
