/*
 * Paints the built-in status faces from character maps and adds small marks over a glyph. table()
 * builds the faces once, and image() looks one up by state and frame. drawDecorated() does not use
 * that table and takes whatever base it is given.
 */
#include "Tinyquarter/Glyph/StatusGlyph.hpp"

#include <array>
#include <map>
#include <string_view>
#include <utility>

#include <QPainter>

namespace glim::app::StatusGlyph {
namespace {

using PixelMap = std::array<std::string_view, 16>;

// In these maps `h` is hair, `s` skin, `o`, `-` and `m` marks, and a dot stays clear. paint reads
// 16 characters from each of 16 rows, so a row must not be shorter.
constexpr PixelMap quietMap = {
    "................", "....hhhhhhhh....", "...hhhhhhhhhh...", "..hhhhhhhhhhhh..",
    "..hhsssssssshh..", "..hssssssssssh..", "..ssoossssooss..", "..ssssssssssss..",
    "..ssssssssssss..", "..sssssmmsssss..", "..ssssssssssss..", "...ssssssssss...",
    "....ssssssss....", "................", "................", "................"};
constexpr PixelMap workingMap = {
    "................", "....hhhhhhhh....", "...hhhhhhhhhh...", "..hhhhhhhhhhhh..",
    "..hhsssssssshh..", "..hssssssssssh..", "..ssssssssssss..", "..ssoossssooss..",
    "..ssssssssssss..", "..sssssmmsssss..", "..ssssssssssss..", "...ssssssssss...",
    "....ssssssss....", "...ss......ss...", "................", "................"};
constexpr PixelMap blockedMap = {
    "..............ss", "....hhhhhhhh..ss", "...hhhhhhhhhh..s", "..hhhhhhhhhhhh.s",
    "..hhsssssssshh.s", "..hssssssssssh.s", "..ssoossssooss.s", "..sssssssssssss.",
    "..ssssssssssss..", "..sssssoosssss..", "..ssssssssssss..", "...ssssssssss...",
    "....ssssssss....", "................", "................", "................"};
constexpr PixelMap erroredMap = {
    "................", "................", "....hhhhhhhh....", "...hhhhhhhhhh...",
    "..hhhhhhhhhhh...", "..hhhhssssssh...", "..hsssssssssh...", "..ss--ssss--s...",
    "..ssssssssssss..", "..sssssssssss...", "...sssssssss....", "....sssssss.....",
    ".....sssss......", "................", "................", "................"};

struct Entry {
    PixelMap map;
    bool isTemplate;
    QColor hair;
    QColor skin;
    std::optional<QColor> marks;  // none: marks are holes
    // Rows the face moves down. With the one-pixel margin, a shift of 1 still keeps map row 15 on
    // the canvas, at row 17.
    int shift = 0;
    bool blink = false;
};

PixelImage paint(const Entry& entry) {
    // The entry is captured by copy, so the drawing function does not lean on the caller's
    // temporary.
    return PixelImage(QSize(canvas, canvas), [entry](QPainter& painter) {
        // (18 - 16) / 2 = 1, a clear pixel on each side.
        constexpr int offset = (canvas - 16) / 2;
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < 16; ++column) {
                char pixel = entry.map[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
                // Blinking turns `o` into skin, which closes those holes, while `m` is still
                // treated as a mark.
                if (entry.blink && pixel == 'o') pixel = 's';
                std::optional<QColor> colour;
                if (pixel == 'h')
                    colour = entry.hair;
                else if (pixel == 's')
                    colour = entry.skin;
                else if (pixel == 'o' || pixel == '-' || pixel == 'm')
                    colour = entry.marks;
                // A pixel without a colour is not painted at all, which leaves the surroundings
                // clear and the marks of a template see-through.
                if (colour)
                    painter.fillRect(QRect(offset + column, offset + row + entry.shift, 1, 1), *colour);
            }
        }
    });
}

const std::map<std::pair<GlyphState, Frame>, Image>& table() {
    // Built on the first call and kept on the heap without being deleted, so no image is destroyed
    // during static teardown at exit.
    static const auto* const images = [] {
        const QColor black(Qt::black);
        auto* built = new std::map<std::pair<GlyphState, Frame>, Image>;
        const auto add = [&](GlyphState state, Frame frame, const Entry& entry) {
            built->emplace(std::pair{state, frame}, Image{paint(entry), entry.isTemplate});
        };
        // Template faces use black for both hair and skin, so only the holes left by the marks
        // show any features.
        add(GlyphState::quiet, Frame::base, {quietMap, true, black, black, std::nullopt});
        add(GlyphState::working, Frame::base, {workingMap, true, black, black, std::nullopt});
        // The nod is the working face one pixel lower.
        add(GlyphState::working, Frame::nod, {workingMap, true, black, black, std::nullopt, 1});
        add(GlyphState::working, Frame::blink, {workingMap, true, black, black, std::nullopt, 0, true});
        add(GlyphState::blocked, Frame::base,
            {blockedMap, false, QColor(0xB8781F), QColor(0xE8A33D), QColor(0x4A300E)});
        add(GlyphState::errored, Frame::base,
            {erroredMap, false, QColor(0x7E352C), QColor(0xC65545), QColor(0x38130D)});
        return built;
    }();
    return *images;
}

}  // namespace

std::optional<Image> image(GlyphState state, Frame frame) {
    const auto& images = table();
    const auto found = images.find({state, frame});
    // Only the working state has nod and blink entries, so quiet with nod, for example, gives
    // none.
    if (found == images.end()) return std::nullopt;
    return found->second;
}

std::optional<QColor> dotColour(OwnerStatus status) {
    switch (status) {
        case OwnerStatus::available:
            return std::nullopt;
        case OwnerStatus::busy:
            return QColor(0x64A7E8);
        case OwnerStatus::away:
            return QColor(0xE8A33D);
        case OwnerStatus::off:
            return QColor(0xC65545);
    }
    return std::nullopt;
}

// The marks sit at fixed pixel positions and do not scale with `size`. Their rectangles do not
// overlap one another, so the order among them does not matter, but the base must come first or it
// would cover them.
void drawDecorated(QPainter& painter, const PixelImage& base, QSize size, bool localEdition,
                   const std::optional<QColor>& dot, bool handoff) {
    const QColor rim(0x1C1A18);
    base.draw(painter, QRectF(0, 0, size.width(), size.height()));
    if (localEdition) {
        painter.fillRect(QRect(11, 0, 7, 8), QColor(0x432415));
        painter.fillRect(QRect(12, 1, 5, 6), QColor(0xFF9838));
        // An upright of 4 pixels and a foot of 2 beside its lowest one form an L.
        painter.fillRect(QRect(13, 2, 1, 4), QColor(0x382018));
        painter.fillRect(QRect(14, 5, 2, 1), QColor(0x382018));
    }
    if (dot) {
        painter.fillRect(QRect(10, 10, 6, 6), rim);
        // The 4 × 4 dot inside the 6 × 6 square leaves a one-pixel rim that sets it off from the
        // face.
        painter.fillRect(QRect(11, 11, 4, 4), *dot);
    }
    if (handoff) {
        painter.fillRect(QRect(1, 11, 7, 5), rim);
        painter.fillRect(QRect(2, 12, 5, 3), QColor(0x54D6BF));
        // Two dark corners on the top row and three dark pixels on the row below draw the flap on
        // the 5 × 3 body.
        painter.fillRect(QRect(2, 12, 1, 1), rim);
        painter.fillRect(QRect(3, 13, 3, 1), rim);
        painter.fillRect(QRect(6, 12, 1, 1), rim);
    }
}

}  // namespace glim::app::StatusGlyph
