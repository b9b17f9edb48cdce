/*
 * Keeps a grid of optional tile groups in one row-by-row vector and paints the filled cells.
 * Access to a single cell goes through cellIndex, which checks the bounds, while painting indexes
 * the vector directly because its loops stay inside the grid. Both contentRect and paint start
 * from the same anchored corner.
 */
#include "GlimSceneGraph/Nodes/TileMapNode.hpp"

#include "GlimSceneGraph/Rendering/PaintContext.hpp"
#include "GlimSceneGraph/Rendering/TexturePainting.hpp"

#include <QPainter>

#include <optional>
#include <stdexcept>

namespace glim::sg {

TileMapNode::TileMapNode(TileSet tileSet, int columns, int rows, Size tileSize)
    : tileSet_(std::move(tileSet)), columns_(columns), rows_(rows), tileSize_(tileSize) {
    // Checked before the resize, since a negative count cast to std::size_t would wrap to a huge
    // number.
    if (columns < 0 || rows < 0)
        throw std::invalid_argument("a tile map cannot have a negative number of cells");
    cells_.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
}

std::size_t TileMapNode::cellIndex(int column, int row) const {
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_)
        throw std::out_of_range("tile cell " + std::to_string(column) + "," + std::to_string(row) +
                                " lies outside the map");
    // In a map 5 columns wide, column 2 of row 3 is cell 3 * 5 + 2 = 17.
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
}

void TileMapNode::setTileGroup(const TileGroup* group, int column, int row) {
    // The index is worked out first, so a cell outside the grid throws before any change is
    // announced.
    auto& cell = cells_[cellIndex(column, row)];
    // Must come before the cell is altered: the scene's damage starts from what the node covered
    // until now.
    willChange();
    if (group) {
        cell = *group;
    } else {
        cell.reset();
    }
}

std::optional<TileGroup> TileMapNode::tileGroup(int column, int row) const {
    return cells_[cellIndex(column, row)];
}

std::optional<Rect> TileMapNode::contentRect() const {
    const Size size = mapSize();
    return Rect{{-anchor_.x * size.width, -anchor_.y * size.height}, size};
}

void TileMapNode::paint(QPainter& painter, const PaintContext& context) const {
    const Point corner = contentRect()->origin;
    // A repaint of a few damaged pixels skips the cells it cannot reach.
    const std::optional<QRectF> clip = painter.hasClipping()
                                           ? std::optional(painter.clipBoundingRect().adjusted(-1, -1, 1, 1))
                                           : std::nullopt;
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const auto& cell = cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                                      static_cast<std::size_t>(column)];
            if (!cell) continue;
            // With 4 columns of width 16 and anchor x 0.5, corner.x is -32 and column 3 starts at
            // 16.
            const Rect local{{corner.x + column * tileSize_.width, corner.y + row * tileSize_.height},
                             tileSize_};
            const QRectF target = context.snappedDeviceRect(local);
            if (clip && !clip->intersects(target)) continue;
            paintTexture(painter, cell->texture, target, context.mirroredX(), context.mirroredY());
        }
    }
}

}  // namespace glim::sg
