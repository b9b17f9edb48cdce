// The island against itself in the same run: one animating tick (evaluate, frame, mask and the
// repaint it asks for) within twice painting the view into an image; and the GUI thread's CPU
// per second while it rests shown within a fifth of a second of arrivals played over and over.
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/IslandPanel/IslandController.hpp"
#include "Tinyquarter/IslandPanel/IslandView.hpp"
#include "Tinyquarter/IslandPanel/IslandWindow.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <ctime>
#include <memory>
#include <string>

namespace {

using namespace glim;

std::shared_ptr<app::AgentIconRenderer> renderer() {
    const std::string directory = GLIM_ART_BUILD_DIR;
    return std::make_shared<app::AgentIconRenderer>(
        app::OfficeArtLocation(directory + "/art-manifest.json", directory));
}

Snapshot waiting(int request) {
    Snapshot snapshot;
    for (int index = 0; index < 3; ++index) {
        snapshot.approvals.push_back(
            ApprovalRequest{.id = {"a" + std::to_string(request + index)},
                            .session = {HarnessID{"codex"}, "s" + std::to_string(index)},
                            .operation = "ls",
                            .requestedAt = Date{10.0 + index}});
    }
    return snapshot;
}

// The island in its real window on the offscreen platform, on the given clock and timers.
struct Island {
    Island(std::shared_ptr<const Clock> clock, desktop::UiTimers& timers) {
        auto view = std::make_unique<app::IslandView>(art, clock);
        auto made = std::make_unique<app::IslandWindow>("Glimagents Island", std::move(view));
        window = made.get();
        controller = std::make_unique<app::IslandController>(app::IslandController::Dependencies{
            .renderer = art,
            .officeInView = [] { return false; },
            .panel = std::move(made),
            .live = nullptr,
            .preferences = {.mode = app::IslandPreferences::Mode::always},
            .clock = std::move(clock),
            .timers = &timers,
            .screen =
                [] {
                    return std::optional(app::IslandPlacement::ScreenFacts{
                        .frame = {{0, 0}, {1280, 1024}}, .visible = {{0, 0}, {1280, 1024}}});
                },
            .pointer =
                [] {
                    return sg::Point{0, 0};
                },
            .reduceMotion = [] { return false; },
        });
    }

    std::shared_ptr<app::AgentIconRenderer> art = renderer();
    app::IslandWindow* window = nullptr;
    std::unique_ptr<app::IslandController> controller;
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_PaintView(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>(Date{1000});
    app::IslandView view(renderer(), clock);
    Snapshot snapshot = waiting(0);
    view.setActivity(app::IslandActivity{.id = {app::IslandActivity::ID::Request{{ApprovalID{"a0"}}}},
                                         .session = {HarnessID{"codex"}, "s0"},
                                         .count = 3,
                                         .characters = {{SpriteVariantID::neutral(), std::nullopt}},
                                         .requestedAt = Date{10}});
    view.resize(94, 44);
    QImage image(94, 44, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        view.setPose(app::IslandPreferences::Animation::landing, 0, true, false, t);
        image.fill(Qt::transparent);
        view.render(&image);
        t = t > 0.96 ? 0 : t + 1.0 / 60;
    }
}
BENCHMARK(BM_PaintView)->Unit(benchmark::kMicrosecond);

void BM_AnimatingTick(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>(Date{1000});
    desktop::ManualUiTimers timers;
    Island island(clock, timers);
    int request = 0;
    island.controller->applySnapshot(waiting(request));
    double sinceEntry = 0;
    for (auto _ : state) {
        clock->advance(std::chrono::microseconds(16'667));
        sinceEntry += 1.0 / 60;
        if (sinceEntry > 1.2) {
            // A new oldest request enters again at once.
            request += 10;
            island.controller->applySnapshot(waiting(request));
            sinceEntry = 0;
        }
        island.controller->evaluate();
        island.window->panel().repaint();
    }
}
BENCHMARK(BM_AnimatingTick)->Unit(benchmark::kMicrosecond);

// Real time and timers: a second of the event loop, measured on the GUI thread's CPU clock.
void runSecond(benchmark::State& state, bool arriving) {
    Island island(Clock::system(), desktop::UiTimers::system());
    int request = 0;
    island.controller->applySnapshot(waiting(request));
    QEventLoop settling;
    QTimer::singleShot(2500, &settling, &QEventLoop::quit);
    settling.exec();
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        const double start = threadSeconds();
        if (arriving) {
            // A new oldest request as the second starts: its arrival takes longer than the second.
            request += 10;
            island.controller->applySnapshot(waiting(request));
        }
        loop.exec();
        state.SetIterationTime(threadSeconds() - start);
    }
}

void BM_RestingSecond(benchmark::State& state) {
    runSecond(state, false);
}
BENCHMARK(BM_RestingSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ArrivingSecond(benchmark::State& state) {
    runSecond(state, true);
}
BENCHMARK(BM_ArrivingSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return glim::bench::runAgainstBudgets(
        argc, argv,
        {
            {"BM_AnimatingTick", "BM_PaintView", 2.0},
            // At rest the pointer is still polled seven times a second and the idle loop turns a
            // frame three times; an arrival paints sixty.
            {"BM_RestingSecond/iterations:3/manual_time", "BM_ArrivingSecond/iterations:3/manual_time", 0.35},
        },
        glim::bench::Runs::once);
}
