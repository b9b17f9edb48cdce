// The shell's fan-out against itself in the same run: one snapshot of fifty sessions applied to
// the office window, and a burst of 1,000 such snapshots from the store's stream settling on the
// GUI thread. The burst's budget is three fan-outs, since the mailbox keeps only the newest.
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "Tinyquarter/App/OfficeSurfaceFactories.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"
#include "Tinyquarter/Tasks/StreamRelay.hpp"
#include "bench/BudgetReporter.hpp"
#include "bench/FiftySessions.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace glim;

const Date now = bench::benchNow;
using bench::fiftySessions;

// A started shell over an empty registry, its office in the basic window.
struct Shell {
    Shell() {
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("GLIMAGENTS_STATE_DIR", (home.path() + "/state").c_str(), 1);
        ::setenv("GLIMAGENTS_CONFIG", (home.path() + "/config.json").c_str(), 1);
        app::AppDelegate::Environment environment;
        environment.configurationURL = *sys::parseUrl(*sys::fileURL(home.path() + "/config.json"));
        environment.resourceDirectory = std::string(GLIM_ART_BUILD_DIR);
        environment.registry = [] {
            return adapters::AdapterCatalogue::registry(std::vector<adapters::AdapterCatalogue::Entry>{});
        };
        environment.defaults = std::make_shared<desktop::UserDefaults>(home.path() + "/defaults.ini");
        environment.defaults->setText("PresentationMode", "windowed");
        app::installOfficeSurfaces(environment.surfaces, AppEdition::standard, Clock::system(),
                                   environment.defaults, nullptr);
        delegate = std::make_unique<app::AppDelegate>(std::move(environment));
        delegate->launch();
        while (!delegate->started()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    sys::PrivateDirectory home = sys::PrivateDirectory::createTemporary("glim-fan-out-");
    std::unique_ptr<app::AppDelegate> delegate;
};

// Made in main and gone before the application, since it holds windows.
std::unique_ptr<Shell> running;

Shell& shell() {
    return *running;
}

// A fan-out with the events it posts (the office's frame among them), as a burst's settling
// runs them too.
void BM_OneFanOut(benchmark::State& state) {
    const Snapshot snapshots[] = {fiftySessions(0), fiftySessions(1)};
    int next = 0;
    for (auto _ : state) {
        shell().delegate->applySnapshot(snapshots[next]);
        QCoreApplication::processEvents();
        next = 1 - next;
    }
}
BENCHMARK(BM_OneFanOut)->Unit(benchmark::kMicrosecond);

// The relay lives as long as a start-up's observation does. A burst settles when its newest
// snapshot has been applied; the time counted runs from the burst's last publish to then, and
// the publishing itself (the store's threads' work) is shown beside it.
void BM_BurstOfAThousand(benchmark::State& state) {
    auto [stream, continuation] = AsyncStream<Snapshot>::make(BufferingPolicy::bufferingNewest(1));
    double appliedMark = -1;
    int applies = 0;
    app::StreamRelay<Snapshot> relay(std::move(stream), app::StreamRelay<Snapshot>::Delivery::newest,
                                     [&](Snapshot snapshot) {
                                         shell().delegate->applySnapshot(snapshot);
                                         appliedMark = snapshot.stallThreshold;
                                         ++applies;
                                     });
    const Snapshot shapes[] = {fiftySessions(0), fiftySessions(1)};
    double mark = 0;
    int bursts = 0;
    double publishingSeconds = 0;
    std::vector<Snapshot> burst;
    for (auto _ : state) {
        // What the store publishes is made on its own threads, not the GUI thread's.
        burst.clear();
        for (int index = 0; index < 1'000; ++index) {
            burst.push_back(shapes[index % 2]);
            burst.back().stallThreshold = ++mark;
        }
        const auto publishing = std::chrono::steady_clock::now();
        for (Snapshot& next : burst) continuation.yield(std::move(next));
        const auto published = std::chrono::steady_clock::now();
        while (appliedMark != mark) QCoreApplication::processEvents();
        const auto settled = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(settled - published).count());
        publishingSeconds += std::chrono::duration<double>(published - publishing).count();
        ++bursts;
    }
    state.counters["applies per burst"] = bursts > 0 ? static_cast<double>(applies) / bursts : 0;
    state.counters["publishing us"] = bursts > 0 ? publishingSeconds * 1e6 / bursts : 0;
}
BENCHMARK(BM_BurstOfAThousand)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    running = std::make_unique<Shell>();
    const int status =
        bench::runAgainstBudgets(argc, argv, {{"BM_BurstOfAThousand/manual_time", "BM_OneFanOut", 3.0}});
    running.reset();
    return status;
}
