// The scene layer against a plain QPainter loop doing the same draws, and the cost of an update
// as an action sequence grows long.
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Nodes/TileMapNode.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <vector>

namespace {

using namespace glim::sg;

constexpr int tile = 16;
constexpr int columns = 36;
constexpr int rows = 36;
constexpr int sprites = 400;
constexpr int scale = 2;

struct Art {
    QImage sheet{256, 64, QImage::Format_ARGB32_Premultiplied};
    Texture sheetTexture;
    std::vector<Texture> tiles;
    std::vector<Texture> frames;

    Art() {
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x) sheet.setPixel(x, y, qRgba(x, y * 4, (x ^ y) & 255, 255));
        sheetTexture = Texture::fromImage(sheet);
        for (int index = 0; index < 8; ++index)
            tiles.push_back(sheetTexture.subTexture({{index / 16.0, 0.75}, {1 / 16.0, 0.25}}));
        for (int index = 0; index < 8; ++index)
            frames.push_back(sheetTexture.subTexture({{index / 16.0, 0}, {1 / 16.0, 0.5}}));
    }
};

const Art& art() {
    static const Art shared;
    return shared;
}

Point spritePosition(int index) {
    return {static_cast<double>((index * 37) % (columns * tile)),
            static_cast<double>((index * 53) % (rows * tile))};
}

void BM_PlainPainterLoop(benchmark::State& state) {
    const Art& shared = art();
    QImage target(columns * tile * scale, rows * tile * scale, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.fillRect(target.rect(), Qt::black);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                const Texture& texture = shared.tiles[(row + column) % shared.tiles.size()];
                painter.drawImage(QRectF(column * tile * scale, (rows - 1 - row) * tile * scale, tile * scale,
                                         tile * scale),
                                  shared.sheet, texture.pixelRect());
            }
        for (int index = 0; index < sprites; ++index) {
            const Point position = spritePosition(index);
            const Texture& texture = shared.frames[index % shared.frames.size()];
            painter.drawImage(QRectF((position.x - 8) * scale, (rows * tile - position.y - 32) * scale,
                                     16 * scale, 32 * scale),
                              shared.sheet, texture.pixelRect());
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PlainPainterLoop)->Unit(benchmark::kMicrosecond);

void BM_SceneRender(benchmark::State& state) {
    const Art& shared = art();
    Scene scene({columns * tile, rows * tile});
    std::vector<TileGroup> groups;
    for (std::size_t index = 0; index < shared.tiles.size(); ++index)
        groups.push_back({"tile-" + std::to_string(index), shared.tiles[index], {tile, tile}});
    const TileSet set{groups, Size{tile, tile}};
    const auto map = std::make_shared<TileMapNode>(set, columns, rows, Size{tile, tile});
    map->setAnchorPoint({0, 0});
    map->setZPosition(-100);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            map->setTileGroup(&set.groups[(row + column) % set.groups.size()], column, row);
    scene.addChild(map);
    for (int index = 0; index < sprites; ++index) {
        const auto sprite = std::make_shared<SpriteNode>(shared.frames[index % shared.frames.size()]);
        sprite->setAnchorPoint({0.5, 0});
        sprite->setPosition(spritePosition(index));
        sprite->setZPosition(spritePosition(index).y);
        scene.addChild(sprite);
    }
    QImage target(columns * tile * scale, rows * tile * scale, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        scene.render(painter, scale);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_SceneRender)->Unit(benchmark::kMicrosecond);

// A walk-like sequence of N steps, each a function and a 1/120 s wait, updated at 60 frames a
// second: the cost of an update must not grow with the steps still to come.
void BM_UpdateSequence(benchmark::State& state) {
    Scene scene({100, 100});
    const auto node = std::make_shared<Node>();
    scene.addChild(node);
    std::vector<Action> steps;
    double x = 0;
    for (int index = 0; index < state.range(0); ++index)
        steps.push_back(Action::sequence({Action::run([&x, &node] {
                                              node->setPosition({++x, 0});
                                          }),
                                          Action::wait(1.0 / 120)}));
    node->run(Action::repeatForever(Action::sequence(std::move(steps))), "motion/walk");
    for (auto _ : state) scene.update(1.0 / 60);
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_UpdateSequence)->Arg(20)->Arg(2000);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
