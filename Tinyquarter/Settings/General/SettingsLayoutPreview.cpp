/*
 * Sketches an office layout with painted panel, faces and badges, over which a child view shows
 * the room. The constructor collects the images once, setChoice() switches the room and asks for a
 * repaint, and paintEvent() derives the sizes from choice_. The room is hidden for the floating
 * bar in both the constructor and setChoice(), which must agree.
 */
#include "Tinyquarter/Settings/General/SettingsLayoutPreview.hpp"

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/FlippedRect.hpp"

#include <QPainter>
#include <QPainterPath>

namespace glim::app {
namespace {

constexpr double previewHeight = 83;

}  // namespace

SettingsLayoutPreview::SettingsLayoutPreview(const std::shared_ptr<AgentIconRenderer>& renderer,
                                             OfficePresentation choice, std::unique_ptr<PreviewRoom> room,
                                             QWidget* parent)
    : QWidget(parent), room_(std::move(room)), choice_(choice) {
    setFixedSize(180, static_cast<int>(previewHeight));
    if (renderer) {
        for (const char* variant : {"codex", "claude", "pi"}) {
            // A face that is not found leaves no gap: without the second, the third takes its
            // place and the second badge with it.
            if (auto face = renderer->character(SpriteVariantID{variant}, AgentIconRenderer::Style::head,
                                                false, std::nullopt))
                faces_.push_back(*face);
        }
        for (const PortraitState state :
             {PortraitState::working, PortraitState::needsYou, PortraitState::finished}) {
            if (auto badge = renderer->stateBadge(state)) bubbles_.push_back(*badge);
        }
    }
    if (room_) {
        room_->view().setParent(this);
        room_->view().setGeometry(flippedRect(QRectF(0, 0, 180, 61), previewHeight).toRect());
        // Needed even for a visible room, since setParent() hides the view. No arrival plays here;
        // that is left to a change of choice.
        room_->view().setVisible(choice_ != OfficePresentation::floatingBar);
    }
}

SettingsLayoutPreview::~SettingsLayoutPreview() = default;

void SettingsLayoutPreview::setChoice(OfficePresentation choice) {
    if (choice == choice_) return;
    choice_ = choice;
    if (room_) {
        const bool shown = choice_ != OfficePresentation::floatingBar;
        room_->view().setVisible(shown);
        // Any change to a layout with a room plays the arrival, also from one such layout to
        // another. The view is made visible first.
        if (shown) room_->startArrival();
    }
    update();
}

void SettingsLayoutPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool bar = choice_ == OfficePresentation::floatingBar;
    const double k = bar ? 1.5 : 1;
    QPainterPath panel;
    panel.addRoundedRect(bar ? flippedRect(QRectF(0, 20, 180, 43), previewHeight) : QRectF(rect()), 10, 10);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(panel, QColor::fromRgbF(0.085f, 0.085f, 0.085f));
    if (choice_ == OfficePresentation::windowed) {
        const QColor dots[] = {QColor("#ff5f57"), QColor("#febc2e"), QColor("#28c840")};
        painter.setPen(Qt::NoPen);
        for (int index = 0; index < 3; ++index) {
            painter.setBrush(dots[index]);
            painter.drawEllipse(flippedRect(QRectF(9 + 9 * index, 69, 6, 6), previewHeight));
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double size = bar ? 32 : 16;
    const double step = bar ? 55 : 31;
    const double shift = bar ? 7 : 4;
    for (std::size_t index = 0; index < faces_.size() && index < 3; ++index) {
        // The middle face has index 1 and sits around 90, moved left to make room for its badge.
        // The small faces start at 47, 78 and 109, the bar's at 12, 67 and 122.
        const double x = step * (static_cast<double>(index) - 1) + 90 - size / 2 - shift;
        const double y = bar ? 25 : 64;
        faces_[index].draw(painter, flippedRect(QRectF(x, y, size, size), previewHeight));
        // There may be fewer badges than faces. A badge overlaps its face by two points: beside
        // the first small face it starts at 47 + 16 - 2 = 61.
        if (index < bubbles_.size())
            bubbles_[index].draw(
                painter, flippedRect(QRectF(x + size - 2, bar ? 32 : 65, 12 * k, 15 * k), previewHeight));
    }
}

}  // namespace glim::app
