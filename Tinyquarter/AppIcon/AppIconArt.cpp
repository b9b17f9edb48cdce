/*
 * Paints a harness's head over a tile in its accent colour, with all measures taken as fractions
 * of the requested size. The choice finds its harness by raw value in the adapter catalogue, and
 * the renderer supplies the head; if either yields nothing, there is no icon.
 */
#include "Tinyquarter/AppIcon/AppIconArt.hpp"

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace glim::app {

std::optional<QImage> appIconImage(AgentIconRenderer& renderer, AppIconChoice choice, int size) {
    std::optional<HarnessIdentity> harness;
    for (const HarnessIdentity& identity : adapters::AdapterCatalogue::identities()) {
        if (identity.spriteVariant.rawValue == rawValue(choice)) harness = identity;
    }
    if (!harness) return std::nullopt;
    const std::optional<PixelImage> head =
        renderer.character(harness->spriteVariant, AgentIconRenderer::Style::head, false, std::nullopt);
    if (!head || head->size().isEmpty()) return std::nullopt;

    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent(QString::fromStdString(harness->accentHex));
    const double margin = size / 16.0;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin), size * 0.2, size * 0.2);
    painter.fillPath(tile, accent);
    // A darker floor under the head, so light heads keep an edge on light accents.
    painter.save();
    painter.setClipPath(tile);
    painter.fillRect(QRectF(0, size * 0.72, size, size), accent.darker(125));
    painter.restore();

    const int longest = std::max(head->size().width(), head->size().height());
    // Whole scales keep the sprite's pixels square. At size 256 the limit is 158, so a head 16
    // pixels long is drawn 9 times larger, at 144; one longer than 158 stays at scale 1.
    const int scale = std::max(1, static_cast<int>(size * 0.62) / longest);
    const QSize shown = head->size() * scale;
    // Adding one scale sinks the head's lowest pixel row below the floor's edge: at 256 with that
    // head, top is 184 - 144 + 9 = 49 and bottom 193.
    const QPoint origin((size - shown.width()) / 2, static_cast<int>(size * 0.72) - shown.height() + scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(origin, shown), head->rendered(shown));
    return icon;
}

}  // namespace glim::app
