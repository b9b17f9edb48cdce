// The floating bar given fifty sessions against itself in the same run: a snapshot whose bar
// content changed (built, compared, laid out and painted) and the same snapshot again, which
// must stop at the comparison. The unchanged one's budget is a fifth of the changed one.
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Strip/StripController.hpp"
#include "bench/BudgetReporter.hpp"
#include "bench/FiftySessions.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace glim;

const Date now = bench::benchNow;
using bench::fiftySessions;

// The bar shown alone, its office hidden, on manual timers so nothing else runs.
struct Bar {
    Bar() {
        // Named: g++ 12 at -O3 takes a temporary configuration for uninitialised.
        const Configuration configuration;
        office = std::make_unique<app::OfficePanelController>(
            configuration, std::string(GLIM_ART_BUILD_DIR),
            app::OfficePanelController::Dependencies{defaults, Clock::system(), [] { return false; }, nullptr,
                                                     &timers});
        strip = std::make_unique<app::StripController>(*office, defaults);
        office->setPreferredHidden(true);
        strip->show();
        QCoreApplication::processEvents();
    }

    sys::PrivateDirectory home = sys::PrivateDirectory::createTemporary("glim-strip-bench-");
    std::shared_ptr<desktop::UserDefaults> defaults =
        std::make_shared<desktop::UserDefaults>(home.path() + "/defaults.ini");
    desktop::ManualUiTimers timers;
    std::unique_ptr<app::OfficePanelController> office;
    std::unique_ptr<app::StripController> strip;
};

// Made in main and gone before the application, since it holds windows.
std::unique_ptr<Bar> running;

void BM_ChangedSnapshot(benchmark::State& state) {
    const Snapshot snapshots[] = {fiftySessions(0), fiftySessions(1)};
    int next = 0;
    for (auto _ : state) {
        running->strip->update(snapshots[next], now);
        QCoreApplication::processEvents();
        next = 1 - next;
    }
}
BENCHMARK(BM_ChangedSnapshot)->Unit(benchmark::kMicrosecond);

void BM_UnchangedSnapshot(benchmark::State& state) {
    const Snapshot snapshot = fiftySessions(0);
    running->strip->update(snapshot, now);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        running->strip->update(snapshot, now);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_UnchangedSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    running = std::make_unique<Bar>();
    const int status = glim::bench::runAgainstBudgets(
        argc, argv, {{"BM_UnchangedSnapshot", "BM_ChangedSnapshot", 0.2}}, glim::bench::Runs::once);
    running.reset();
    return status;
}
