/*
 * Keeps a table of glyphs as text rows and paints them in a chosen colour. image looks a name up,
 * builds a mask from its rows and tints it, and draw stretches the result over a rectangle.
 * PixelSymbolView calls draw on each paint with its fixed name and current colour. Tinted images
 * are not cached, so each draw builds its glyph anew.
 */
#include "Tinyquarter/Widgets/PixelSymbol.hpp"

#include <array>
#include <utility>

#include <QPainter>

namespace glim::app {
namespace pixelSymbol {
namespace {

using Rows = std::array<const char*, pixels>;

// Rows run from top to bottom. Each needs at least `pixels` characters, because image indexes them
// without checking their length.
struct Glyph {
    std::string_view name;
    Rows rows;
};

// '#' is a lit pixel.
constexpr std::array glyphs = {
    Glyph{"text.bubble",
          {".#######.", "#.......#", "#.#####.#", "#.......#", "#.###...#", "#.......#", ".##.#####",
           "..##.....", "..#......"}},
    Glyph{"arrow.turn.down.right",
          {".##......", ".##......", ".##......", ".##...#..", ".##...##.", ".#######.", "..######.",
           "......##.", "......#.."}},
    Glyph{"pencil",
          {"......##.", ".....#..#", "....#..#.", "...#..#..", "..#..#...", ".#..#....", ".##.#....",
           ".###.....", "#........"}},
    Glyph{"doc.text.magnifyingglass",
          {"######...", "#....#...", "#.##.#...", "#...###..", "#.##...#.", "#..#...#.", "#..#...#.",
           "####.###.", ".......##"}},
    Glyph{"arrow.up.arrow.down",
          {"..#......", ".###.....", "#####....", "..#...#..", "..#...#..", "..#...#..", "....#####",
           ".....###.", "......#.."}},
    Glyph{"hammer",
          {".######..", "########.", ".######..", "...##....", "...##....", "...##....", "...##....",
           "...##....", "...##...."}},
    Glyph{"person.2",
          {".##...##.", "####.####", "####.####", ".##...##.", ".........", ".##...##.", "####.####",
           "####.####", "####.####"}},
    Glyph{"list.bullet",
          {"##.######", "##.......", ".........", "##.######", "##.......", ".........", "##.######",
           "##.......", "........."}},
    Glyph{"person.crop.circle.fill",
          {"..#####..", ".#######.", "###...###", "###...###", "####.####", "##.....##", "#.......#",
           ".#.....#.", "..#...#.."}},
    Glyph{"envelope.fill",
          {".........", ".#######.", "#.#####.#", "##.###.##", "###.#.###", "####.####", "#########",
           "#########", "........."}},
    Glyph{"arrow.clockwise",
          {"...####..", "..#....#.", ".#.....##", ".#...####", ".#.......", ".#.......", "..#....#.",
           "...####..", "........."}},
    Glyph{"chevron.right",
          {"..##.....", "...##....", "....##...", ".....##..", "......##.", ".....##..", "....##...",
           "...##....", "..##....."}},
    Glyph{"chevron.down",
          {".........", ".........", "#.......#", "##.....##", ".##...##.", "..##.##..", "...###...",
           "....#....", "........."}},
    Glyph{"minus.circle",
          {"..#####..", ".#.....#.", "#.......#", "#.......#", "#.#####.#", "#.......#", "#.......#",
           ".#.....#.", "..#####.."}},
};

// Names must match exactly, including case. If two entries shared a name, the first would be used.
const Glyph* find(std::string_view name) {
    for (const Glyph& glyph : glyphs)
        if (glyph.name == name) return &glyph;
    return nullptr;
}

}  // namespace

bool exists(std::string_view name) {
    return find(name) != nullptr;
}

// The shape is first set in opaque white, then SourceIn replaces its colour while keeping the
// mask's alpha: unlit pixels stay transparent, and a translucent colour gives a translucent glyph.
// The first row of "pencil", "......##.", lights x = 6 and 7 at y = 0.
QImage image(std::string_view name, const QColor& colour) {
    const Glyph* glyph = find(name);
    if (!glyph) return {};
    QImage shape(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x)
            if (glyph->rows[static_cast<std::size_t>(y)][x] == '#') shape.setPixelColor(x, y, Qt::white);
    QPainter tint(&shape);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(shape.rect(), colour);
    return shape;
}

// The glyph takes on the proportions of `rect`. At 18 × 18 each art pixel covers 2 × 2 units,
// while a side that is no multiple of 9 gives art pixels of uneven size. The changed render hint
// is undone by restore, so the caller's painter keeps its own.
void draw(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& colour) {
    const QImage glyph = image(name, colour);
    if (glyph.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect, glyph);
    painter.restore();
}

}  // namespace pixelSymbol

// The view keeps the address of the colour and not a copy, so the colour must outlive the view; a
// temporary would leave colour_ dangling.
PixelSymbolView::PixelSymbolView(std::string name, const Colour& colour, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), colour_(&colour) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PixelSymbolView::setColour(const Colour& colour) {
    // Colours are compared by address, so an equal colour held in another object still counts as a
    // change and repaints.
    if (colour_ == &colour) return;
    colour_ = &colour;
    update();
}

void PixelSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The palette colour is resolved for this widget at each paint and not stored as a QColor.
    pixelSymbol::draw(painter, rect(), name_, colour_->in(this));
}

}  // namespace glim::app
