#pragma once

#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"
#include "GlimSceneGraph/Nodes/Node.hpp"
#include "GlimSceneGraph/Textures/TileSet.hpp"

#include <optional>
#include <vector>

namespace glim::sg {

// A grid of `columns` × `rows` cells of `tileSize`, each empty or showing a tile group's
// texture over the whole cell. Row 0 is the bottom row. The anchor works as a sprite's over the
// whole grid.
class TileMapNode : public Node {
public:
    // Throws std::invalid_argument for a negative column or row count.
    TileMapNode(TileSet tileSet, int columns, int rows, Size tileSize);

    const TileSet& tileSet() const { return tileSet_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    Size tileSize() const { return tileSize_; }
    Size mapSize() const { return {columns_ * tileSize_.width, rows_ * tileSize_.height}; }
    Point anchorPoint() const { return anchor_; }
    void setAnchorPoint(Point anchor) { change(anchor_, anchor); }

    // Null clears the cell. A cell outside the grid throws std::out_of_range.
    void setTileGroup(const TileGroup* group, int column, int row);
    std::optional<TileGroup> tileGroup(int column, int row) const;

    std::optional<Rect> contentRect() const override;
    void paint(QPainter& painter, const PaintContext& context) const override;

private:
    std::size_t cellIndex(int column, int row) const;

    TileSet tileSet_;
    int columns_;
    int rows_;
    Size tileSize_;
    Point anchor_{0.5, 0.5};
    std::vector<std::optional<TileGroup>> cells_;
};

}  // namespace glim::sg
