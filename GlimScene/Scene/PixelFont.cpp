/*
 * Draws short texts into a texture from a small built-in table of glyphs. The texture is sized
 * from the number of characters, and each marked cell of a glyph is then painted as a square of
 * scale × scale pixels.
 */
#include "GlimScene/Scene/PixelFont.hpp"

#include "GlimSceneGraph/Rendering/QtColour.hpp"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <map>

namespace glim::scene::pixelFont {

namespace {

using Glyph = std::array<const char*, 5>;

// Built on the first call and kept from then on. Five strings of three cells make a glyph, top row
// first, with '#' for ink.
const std::map<char, Glyph>& glyphs() {
    static const std::map<char, Glyph> table = {
        {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
        {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", ".##", "..#", "###"}},
        {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
        {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", ".#.", ".#.", ".#."}},
        {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
        {'+', {"...", ".#.", "###", ".#.", "..."}}, {'A', {".#.", "#.#", "###", "#.#", "#.#"}},
        {'B', {"##.", "#.#", "##.", "#.#", "##."}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
        {'O', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'S', {".##", "#..", ".#.", "..#", "##."}},
        {'U', {"#.#", "#.#", "#.#", "#.#", ".#."}}, {'W', {"#.#", "#.#", "#.#", "###", "#.#"}},
        {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
    };
    return table;
}

}  // namespace

sg::Texture texture(std::string_view text, int scale, sg::Colour colour, std::optional<sg::Colour> backing) {
    scale = std::max(scale, 1);
    const int count = static_cast<int>(text.size());
    // Three columns and a gap per character, without the last gap: "BUSY" at scale 1 is 15 × 5.
    // Empty text still gets one column, so the image is never zero wide.
    const int width = std::max(scale * (count == 0 ? 1 : 4 * count - 1), 1);
    const int height = scale * 5;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Ink replaces what is beneath it, so a translucent colour does not blend with the backing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (backing) {
        painter.fillRect(image.rect(), sg::toQColor(*backing));
    }
    const auto ink = sg::toQColor(colour);
    for (int i = 0; i < count; ++i) {
        const auto found = glyphs().find(text[static_cast<std::size_t>(i)]);
        if (found == glyphs().end()) {
            continue;
        }
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (found->second[static_cast<std::size_t>(row)][column] == '#') {
                    // At scale 3, column 1 of the third character starts at x = 3 × (8 + 1) = 27.
                    painter.fillRect(scale * (4 * i + column), scale * row, scale, scale, ink);
                }
            }
        }
    }
    // Painting must be finished before the image is handed on.
    painter.end();
    return sg::Texture::fromImage(image);
}

}  // namespace glim::scene::pixelFont
