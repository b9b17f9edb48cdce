// Drawing agent pictures: warm icons and characters (a cache lookup and a PixelImage drawn at
// scale 2) against the same pictures already prepared as QImages, and a cold first icon.
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using glim::SpriteVariantID;
using glim::app::AgentIconRenderer;
using glim::app::GlyphState;
using glim::app::OfficeArtLocation;
using Style = AgentIconRenderer::Style;

const std::string artDirectory = GLIM_ART_BUILD_DIR;
const SpriteVariantID variant{"claude"};
constexpr double scale = 2;

OfficeArtLocation location() {
    return OfficeArtLocation(artDirectory + "/art-manifest.json", artDirectory);
}

// A 2× target like a window's backing store.
QImage target() {
    // At ratio 2 these 96×96 device pixels span 48×48 painter units, so the rectangles drawn by
    // the cases, at most 32 units a side, fit whole.
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A QImage made from a size alone has uninitialised pixels; the fill gives blending a defined
    // start.
    image.fill(Qt::transparent);
    return image;
}

void warmIcon(benchmark::State& state) {
    AgentIconRenderer renderer(location());
    QImage canvas = target();
    // Declared after the canvas, the painter is destroyed before it; a paint device must outlive
    // its painter.
    QPainter painter(&canvas);
    // One draw outside the timed loop does the first-time work, so the iterations measure the
    // picture when it is already cached.
    renderer.icon(variant, GlyphState::blocked, Style::body, std::nullopt)
        ->draw(painter, QRectF(0, 0, 24, 32));
    for (auto _ : state) {
        const auto icon = renderer.icon(variant, GlyphState::blocked, Style::body, std::nullopt);
        icon->draw(painter, QRectF(0, 0, 24, 32));
    }
}
BENCHMARK(warmIcon);

void warmCharacter(benchmark::State& state) {
    AgentIconRenderer renderer(location());
    QImage canvas = target();
    QPainter painter(&canvas);
    renderer.character(variant, Style::head, false, std::nullopt)->draw(painter, QRectF(0, 0, 32, 32));
    for (auto _ : state) {
        // The lookup stays inside the loop because it is part of what a warm draw costs;
        // preparedCharacter leaves it out.
        const auto head = renderer.character(variant, Style::head, false, std::nullopt);
        head->draw(painter, QRectF(0, 0, 32, 32));
    }
}
BENCHMARK(warmCharacter);

// The floor the warm cases are held to: the same device pixels drawn from prepared images.
void preparedIcon(benchmark::State& state) {
    AgentIconRenderer renderer(location());
    // 24×32 units at scale 2 are 48×64 device pixels, so the picture is prepared at the size it
    // lands at and drawImage has nothing to rescale.
    const QImage icon =
        renderer.icon(variant, GlyphState::blocked, Style::body, std::nullopt)->rendered(QSize(48, 64));
    QImage canvas = target();
    QPainter painter(&canvas);
    for (auto _ : state) painter.drawImage(QRectF(0, 0, 24, 32), icon);
}
BENCHMARK(preparedIcon);

void preparedCharacter(benchmark::State& state) {
    AgentIconRenderer renderer(location());
    // The same sum for the head: 32×32 units at scale 2 give 64×64 pixels.
    const QImage head =
        renderer.character(variant, Style::head, false, std::nullopt)->rendered(QSize(64, 64));
    QImage canvas = target();
    QPainter painter(&canvas);
    for (auto _ : state) painter.drawImage(QRectF(0, 0, 32, 32), head);
}
BENCHMARK(preparedCharacter);

void coldIcon(benchmark::State& state) {
    QImage canvas = target();
    QPainter painter(&canvas);
    for (auto _ : state) {
        // Making the renderer inside the loop brings its construction, first icon and destruction
        // into each timed iteration; the canvas and painter are reused.
        AgentIconRenderer renderer(location());
        renderer.icon(variant, GlyphState::blocked, Style::body, std::nullopt)
            ->draw(painter, QRectF(0, 0, 24, 32));
    }
}
BENCHMARK(coldIcon)->Unit(benchmark::kMicrosecond);

}  // namespace

// The variable is set before the application exists, since Qt chooses its platform plugin during
// construction; the final 0 keeps a value already in the environment.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    // QGuiApplication has by now removed the options it recognises from argc and argv, so the
    // library parses what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
