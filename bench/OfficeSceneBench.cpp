// The office scene's costs against the empty office in the same run: a changed 50-session
// snapshot applied and drawn, a frame while 20 characters walk, and an unchanged re-apply.
// Frames are drawn into a kept picture, as the view draws into its backing store.
// Prints each ratio with its budget and fails on one over it.
#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Sheets/SheetLoader.hpp"
#include "GlimScene/Scene/OfficeScene.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace glim;
using namespace glim::scene;

const Date now{800'000'000};

// One frame at scale 2 into a picture kept across frames, as the view paints its backing store.
// Its rows start on 64-byte boundaries in every case: Qt's blend runs about a third slower on rows
// that are not 32-byte aligned, and where the allocator put each case's picture otherwise decided
// on which side of a ratio that fell.
class Frame {
public:
    explicit Frame(const OfficeScene& scene)
        : width_(static_cast<int>(scene.size().width) * 2),
          height_(static_cast<int>(scene.size().height) * 2),
          pixels_(static_cast<std::uint8_t*>(std::aligned_alloc(alignment, rowBytes() * height_))),
          picture_(pixels_.get(), width_, height_, static_cast<qsizetype>(rowBytes()),
                   QImage::Format_ARGB32_Premultiplied) {}

    void draw(const OfficeScene& scene) {
        QPainter painter(&picture_);
        scene.render(painter, 2);
        benchmark::DoNotOptimize(picture_.constBits());
    }

private:
    static constexpr std::size_t alignment = 64;
    std::size_t rowBytes() const {
        return (static_cast<std::size_t>(width_) * 4 + alignment - 1) / alignment * alignment;
    }

    struct Free {
        void operator()(std::uint8_t* pixels) const { std::free(pixels); }
    };
    int width_;
    int height_;
    std::unique_ptr<std::uint8_t, Free> pixels_;
    QImage picture_;
};

std::shared_ptr<OfficeScene> makeScene() {
    auto manifest = art::ArtManifestLoader::load(std::string(GLIM_ART_BUILD_DIR) + "/art-manifest.json");
    auto scene = OfficeScene::make(std::make_shared<art::SheetLoader>(manifest, GLIM_ART_BUILD_DIR), manifest,
                                   OfficeLayout::standard(), 30);
    scene->setPaused(false);
    return scene;
}

// Models as sessions report them, so every apply looks up the hair of real names.
const std::vector<std::pair<std::string, std::string>> reportedModels{
    {"openai", "gpt-5.1-codex-max"},
    {"anthropic", "claude-opus-4-5-20251101"},
    {"openrouter", "deepseek/deepseek-r1"},
    {"google", "gemini-2.5-pro"},
    {"openrouter", "meta-llama/llama-4-maverick"},
    {"zai", "GLM-4.6"},
    {"mistral", "devstral-medium-2507"},
};

Agent agent(const std::string& native, AgentState state, std::optional<SessionID> parent = std::nullopt) {
    SessionInfo info;
    info.id = {{"codex"}, native};
    info.startedAt = now.advanced(-600);
    info.parentSessionID = std::move(parent);
    Agent made(info, {"codex"}, {"codex"}, std::move(state), now.advanced(-5));
    const auto pick = std::accumulate(native.begin(), native.end(), std::size_t{0}) % reportedModels.size();
    const auto& [provider, model] = reportedModels[pick];
    made.telemetry = SessionTelemetry{.model = model, .provider = provider};
    return made;
}

Snapshot office(std::vector<Agent> agents, std::vector<ApprovalRequest> approvals, OwnerStatus owner) {
    std::sort(agents.begin(), agents.end(), [](const Agent& a, const Agent& b) { return a.id < b.id; });
    Snapshot snapshot;
    for (auto& each : agents) {
        snapshot.agents.emplace_back(std::move(each));
    }
    snapshot.approvals = std::move(approvals);
    snapshot.generatedAt = now;
    snapshot.stallThreshold = 1e9;
    snapshot.ownerStatus = owner;
    return snapshot;
}

// Working, blocked, idle, errored, unknown, child and pass-through sessions.
Snapshot fiftySessions(OwnerStatus owner) {
    std::vector<Agent> agents;
    std::vector<ApprovalRequest> approvals;
    for (int index = 0; index < 50; ++index) {
        const auto native = "s" + std::to_string(100 + index);
        switch (index % 7) {
            case 0:
                agents.push_back(agent(native, {AgentState::Working{}}));
                break;
            case 1: {
                agents.push_back(agent(native, {AgentState::Working{}}));
                ApprovalRequest request;
                request.id = {"r" + native};
                request.session = agents.back().id;
                request.requestedAt = now.advanced(-index);
                approvals.push_back(request);
                break;
            }
            case 2:
                agents.push_back(agent(native, {AgentState::Idle{}}));
                break;
            case 3:
                agents.push_back(agent(native, {AgentState::Errored{}}));
                break;
            case 4:
                agents.push_back(agent(native, {AgentState::Unknown{}}));
                break;
            case 5:
                agents.push_back(agent(native, {AgentState::Working{}}, SessionID{{"codex"}, "s100"}));
                break;
            default:
                agents.push_back(agent(native, {AgentState::Idle{}}));
                agents.back().isPassthrough = true;
        }
    }
    return office(std::move(agents), std::move(approvals), owner);
}

std::map<OwnerStatus, Snapshot> alternatingFiftySessions() {
    return {{OwnerStatus::away, fiftySessions(OwnerStatus::away)},
            {OwnerStatus::off, fiftySessions(OwnerStatus::off)}};
}

OwnerStatus alternate(int& turn) {
    return ++turn % 2 == 0 ? OwnerStatus::away : OwnerStatus::off;
}

// Applies and draws each of `snapshots` once, so that the timed loop measures the steady cost
// and not the first reading of the characters' art, which a repetition would otherwise share out
// over its few hundred iterations. The office then settles as it does within seconds on screen:
// the sessions without a desk walk in from the door to wait at the overflow tag. The timed loop
// never advances the clock, so without this they would still be on their way in every apply
// it measures.
void warmUp(OfficeScene& scene, Frame& frame, const std::map<OwnerStatus, Snapshot>& snapshots) {
    constexpr double tick = 1.0 / 30;
    constexpr int longestSettling = 60 * 30;
    for (const auto& [owner, snapshot] : snapshots) {
        scene.apply(snapshot, now);
        for (int ticks = 0; !scene.activeWalks().empty() && ticks < longestSettling; ++ticks) {
            scene.update(tick);
        }
        frame.draw(scene);
    }
    if (!scene.activeWalks().empty()) {
        std::fprintf(stderr, "the office did not settle: %zu walks remain\n", scene.activeWalks().size());
        std::exit(1);
    }
}

void BM_EmptyOfficeApplyAndFrame(benchmark::State& state) {
    auto scene = makeScene();
    Frame frame(*scene);
    warmUp(*scene, frame,
           {{OwnerStatus::away, office({}, {}, OwnerStatus::away)},
            {OwnerStatus::off, office({}, {}, OwnerStatus::off)}});
    int turn = 0;
    for (auto _ : state) {
        scene->apply(office({}, {}, alternate(turn)), now);
        frame.draw(*scene);
    }
}
BENCHMARK(BM_EmptyOfficeApplyAndFrame)->Unit(benchmark::kMicrosecond);

void BM_FiftySessionsApplyAndFrame(benchmark::State& state) {
    auto scene = makeScene();
    const auto snapshots = alternatingFiftySessions();
    Frame frame(*scene);
    warmUp(*scene, frame, snapshots);
    int turn = 0;
    for (auto _ : state) {
        scene->apply(snapshots.at(alternate(turn)), now);
        frame.draw(*scene);
    }
}
BENCHMARK(BM_FiftySessionsApplyAndFrame)->Unit(benchmark::kMicrosecond);

// The apply alone, to tell its share from the drawing's.
void BM_FiftySessionsApplyOnly(benchmark::State& state) {
    auto scene = makeScene();
    const auto snapshots = alternatingFiftySessions();
    Frame frame(*scene);
    warmUp(*scene, frame, snapshots);
    int turn = 0;
    for (auto _ : state) {
        scene->apply(snapshots.at(alternate(turn)), now);
    }
}
BENCHMARK(BM_FiftySessionsApplyOnly)->Unit(benchmark::kMicrosecond);

void BM_EmptyOfficeFrame(benchmark::State& state) {
    auto scene = makeScene();
    scene->apply(office({}, {}, OwnerStatus::available), now);
    Frame frame(*scene);
    for (auto _ : state) {
        scene->update(1.0 / 60);
        frame.draw(*scene);
    }
}
BENCHMARK(BM_EmptyOfficeFrame)->Unit(benchmark::kMicrosecond);

// Six walk to desks, twelve to the lounge and two into the overflow zones.
void BM_TwentyWalkersFrame(benchmark::State& state) {
    std::vector<Agent> agents;
    for (int index = 0; index < 20; ++index) {
        agents.push_back(agent("w" + std::to_string(100 + index), index < 7
                                                                      ? AgentState{AgentState::Working{}}
                                                                      : AgentState{AgentState::Idle{}}));
    }
    const auto arriving = office(agents, {}, OwnerStatus::available);
    std::shared_ptr<OfficeScene> scene = makeScene();
    Frame frame(*scene);
    int frames = 0;
    for (auto _ : state) {
        if (frames++ % 120 == 0) {
            state.PauseTiming();
            scene = makeScene();
            scene->apply(office({}, {}, OwnerStatus::available), now);
            scene->apply(arriving, now);
            state.ResumeTiming();
        }
        scene->update(1.0 / 60);
        frame.draw(*scene);
    }
    state.counters["walkers"] = static_cast<double>(scene->activeWalks().size());
}
BENCHMARK(BM_TwentyWalkersFrame)->Unit(benchmark::kMicrosecond);

void BM_UnchangedReapply(benchmark::State& state) {
    auto scene = makeScene();
    const auto snapshot = fiftySessions(OwnerStatus::available);
    scene->apply(snapshot, now);
    for (auto _ : state) {
        scene->apply(snapshot, now);
    }
}
BENCHMARK(BM_UnchangedReapply)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return bench::runAgainstBudgets(argc, argv,
                                    {
                                        {"BM_FiftySessionsApplyAndFrame", "BM_EmptyOfficeApplyAndFrame", 1.5},
                                        {"BM_TwentyWalkersFrame", "BM_EmptyOfficeFrame", 1.25},
                                        {"BM_UnchangedReapply", "BM_EmptyOfficeFrame", 0.25},
                                    });
}
