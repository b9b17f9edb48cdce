// What a second of the office costs when it paints only what changed, against a second of
// painting every frame whole at 60 a second, in the same run: the empty office with the owner
// typing, and twenty characters walking in. And one frame that repaints a single 16 × 32
// sprite against one whole frame. Frames go into a picture kept across frames, as the view
// paints its backing store. Prints each ratio with its budget and fails on one over it.
#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Sheets/SheetLoader.hpp"
#include "GlimScene/Scene/OfficeScene.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Rendering/DamageRect.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace glim;
using namespace glim::scene;

const Date now{800'000'000};
constexpr int scale = 2;
constexpr double fullFrame = 1.0 / 60;

std::shared_ptr<OfficeScene> makeScene() {
    auto manifest = art::ArtManifestLoader::load(std::string(GLIM_ART_BUILD_DIR) + "/art-manifest.json");
    auto scene = OfficeScene::make(std::make_shared<art::SheetLoader>(manifest, GLIM_ART_BUILD_DIR), manifest,
                                   OfficeLayout::standard(), 30);
    scene->setPaused(false);
    return scene;
}

Snapshot office(std::vector<Agent> agents) {
    Snapshot snapshot;
    for (auto& each : agents) snapshot.agents.emplace_back(std::move(each));
    snapshot.generatedAt = now;
    snapshot.stallThreshold = 1e9;
    snapshot.ownerStatus = OwnerStatus::available;
    return snapshot;
}

Snapshot twentyArriving() {
    std::vector<Agent> agents;
    for (int index = 0; index < 20; ++index) {
        SessionInfo info;
        info.id = {{"codex"}, "w" + std::to_string(100 + index)};
        info.startedAt = now.advanced(-600);
        agents.emplace_back(info, HarnessID{"codex"}, SpriteVariantID{"codex"},
                            index < 7 ? AgentState{AgentState::Working{}} : AgentState{AgentState::Idle{}},
                            now.advanced(-5));
    }
    return office(std::move(agents));
}

class Picture {
public:
    explicit Picture(const OfficeScene& scene)
        : image_(static_cast<int>(scene.size().width) * scale, static_cast<int>(scene.size().height) * scale,
                 QImage::Format_ARGB32_Premultiplied) {
        image_.fill(Qt::black);
    }

    void drawWhole(const OfficeScene& scene) {
        QPainter painter(&image_);
        painter.fillRect(image_.rect(), Qt::black);
        scene.render(painter, scale);
        benchmark::DoNotOptimize(image_.constBits());
    }
    void drawDamage(OfficeScene& scene) {
        const sg::Scene::Damage damage = scene.takeDamage();
        if (damage.isEmpty()) return;
        const QRegion region = damage.everything ? QRegion(image_.rect())
                                                 : sg::damageRegion(damage.rects, scale, scene.size().height);
        QPainter painter(&image_);
        scene.renderRegion(painter, scale, region, Qt::black);
        benchmark::DoNotOptimize(image_.constBits());
    }

private:
    QImage image_;
};

// A second as the 60 Hz view paints it: every frame stepped and painted whole.
void fullFrameSecond(OfficeScene& scene, Picture& picture) {
    for (int frame = 0; frame < 60; ++frame) {
        scene.update(fullFrame);
        picture.drawWhole(scene);
    }
}

// A second as the resting view paints it: a frame only when a change is due, and only its damage.
void damagedSecond(OfficeScene& scene, Picture& picture) {
    const double end = scene.time() + 1;
    while (scene.time() < end - 1e-9) {
        const double due = std::clamp(scene.nextChangeIn().value_or(1.0), fullFrame, end - scene.time());
        scene.update(due);
        picture.drawDamage(scene);
    }
}

std::shared_ptr<OfficeScene> emptyOffice() {
    auto scene = makeScene();
    scene->apply(office({}), now);
    scene->update(0);
    return scene;
}

void BM_EmptyOfficeSecondFullFrames(benchmark::State& state) {
    auto scene = emptyOffice();
    Picture picture(*scene);
    for (auto _ : state) fullFrameSecond(*scene, picture);
}
BENCHMARK(BM_EmptyOfficeSecondFullFrames)->Unit(benchmark::kMillisecond);

void BM_EmptyOfficeSecondDamaged(benchmark::State& state) {
    auto scene = emptyOffice();
    Picture picture(*scene);
    picture.drawDamage(*scene);
    for (auto _ : state) damagedSecond(*scene, picture);
}
BENCHMARK(BM_EmptyOfficeSecondDamaged)->Unit(benchmark::kMillisecond);

// Twenty walk in from the door; the office is made afresh before they arrive.
template <typename Second>
void twentyWalkers(benchmark::State& state, Second second) {
    const Snapshot arriving = twentyArriving();
    std::shared_ptr<OfficeScene> scene;
    std::unique_ptr<Picture> picture;
    int seconds = 0;
    for (auto _ : state) {
        if (seconds++ % 4 == 0) {
            state.PauseTiming();
            scene = makeScene();
            scene->apply(office({}), now);
            scene->apply(arriving, now);
            scene->update(0);
            picture = std::make_unique<Picture>(*scene);
            picture->drawDamage(*scene);
            state.ResumeTiming();
        }
        second(*scene, *picture);
    }
    state.counters["walkers"] = static_cast<double>(scene->activeWalks().size());
}

void BM_TwentyWalkersSecondFullFrames(benchmark::State& state) {
    twentyWalkers(state, fullFrameSecond);
}
BENCHMARK(BM_TwentyWalkersSecondFullFrames)->Unit(benchmark::kMillisecond);

void BM_TwentyWalkersSecondDamaged(benchmark::State& state) {
    twentyWalkers(state, damagedSecond);
}
BENCHMARK(BM_TwentyWalkersSecondDamaged)->Unit(benchmark::kMillisecond);

void BM_OneFullFrame(benchmark::State& state) {
    auto scene = emptyOffice();
    Picture picture(*scene);
    for (auto _ : state) picture.drawWhole(*scene);
}
BENCHMARK(BM_OneFullFrame)->Unit(benchmark::kMicrosecond);

// One 16 × 32 sprite stepping a point to and fro in the middle of the room.
void BM_OneSpriteDamagedFrame(benchmark::State& state) {
    auto scene = emptyOffice();
    QImage pixels(16, 32, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(200, 120, 60));
    const auto sprite = std::make_shared<sg::SpriteNode>(sg::Texture::fromImage(pixels));
    sprite->setZPosition(1e6);
    scene->addChild(sprite);
    Picture picture(*scene);
    picture.drawDamage(*scene);
    picture.drawDamage(*scene);
    const sg::Point middle{scene->size().width / 2, scene->size().height / 2};
    int step = 0;
    for (auto _ : state) {
        sprite->setPosition({middle.x + (++step % 2), middle.y});
        picture.drawDamage(*scene);
    }
}
BENCHMARK(BM_OneSpriteDamagedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return bench::runAgainstBudgets(
        argc, argv,
        {
            {"BM_EmptyOfficeSecondDamaged", "BM_EmptyOfficeSecondFullFrames", 0.15},
            {"BM_TwentyWalkersSecondDamaged", "BM_TwentyWalkersSecondFullFrames", 0.6},
            {"BM_OneSpriteDamagedFrame", "BM_OneFullFrame", 0.05},
        });
}
