/*
 * Lays out the practice office and turns mouse events on it into window drags or clicks. show
 * rebuilds the bar for a step and sets moving_ and waiting_, which decide how the mouse handlers
 * read a press: dragging runs through follow to onDrag, and a click on the bar calls onOpen.
 * Layout is computed only in show from the current width, so a resize needs another call.
 */
#include "Tinyquarter/Tour/TourOfficeSurface.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Floating/FloatingPanel.hpp"
#include "GlimDesktop/Material/Material.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Glyph/StatusGlyph.hpp"
#include "Tinyquarter/Tour/TourRoomView.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace glim::app {

namespace {

const QColor amber(0xF2, 0xC1, 0x4E);
constexpr int headsLeft = 33;
constexpr int headStride = 44;

// The bar's backdrop, and its amber outline while the office can be dragged.
class TourBar final : public QWidget {
public:
    using QWidget::QWidget;
    // Changing this doesn't repaint by itself; show calls update on the bar afterwards.
    bool outlined = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = desktop::appearanceFor(this).dark;
        painter.setPen(outlined ? QPen(amber, 2) : Qt::NoPen);
        painter.setBrush(desktop::Material::fill(desktop::Material::compositorRunning(), dark));
        // A two-pixel pen is centred on its path, so the inset of one keeps the whole outline
        // inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
};

// A head with the amber ring that marks the agent whose request waits.
class HeadFrame final : public QWidget {
public:
    // Reparenting makes the frame own the head, so deleting the frame deletes both.
    HeadFrame(QWidget* head, bool ringed, QWidget* parent) : QWidget(parent), ringed_(ringed) {
        head->setParent(this);
        head->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QHBoxLayout(this);
        // The ring covers the outer two pixels, and these margins keep the head clear of it.
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(head);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!ringed_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(amber, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }

private:
    bool ringed_;
};

QLabel* secondaryLabel(const QString& text, double points, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(uiFont(points, weight));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

TourOfficeSurface::TourOfficeSurface(TourRoomView* room, std::vector<SpriteVariantID> variants,
                                     AgentIconRenderer* renderer, QWidget* parent)
    : QWidget(parent), room_(room), variants_(std::move(variants)), renderer_(renderer) {
    setAttribute(Qt::WA_TranslucentBackground);
    // setParent hands the room to this widget and also hides it; show makes it visible again at
    // the steps that allow it.
    room_->setParent(this);
    bar_ = new TourBar(this);
    // Presses on the bar and its children fall through to this surface, whose handlers compare
    // positions with the bar's geometry.
    bar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    grip_ = secondaryLabel(QString::fromUtf8("\u283F"), 18, QFont::Bold, bar_);
    summary_ = secondaryLabel({}, 12, QFont::DemiBold, bar_);
    heads_ = new QWidget(bar_);
    heads_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(heads_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
}

// This name hides QWidget::show() for callers that hold a TourOfficeSurface; they reach the plain
// one by a qualified call or through a QWidget pointer.
void TourOfficeSurface::show(OfficeTourStep step) {
    const int w = width();
    bar_->setGeometry(0, 0, w, barHeight);
    // The room is a square below the bar, so a surface 300 wide needs a height of 344 to show all
    // of it.
    room_->setGeometry(0, barHeight, w, w);
    room_->setVisible(!hidesRoom(step));
    moving_ = step == OfficeTourStep::move || step == OfficeTourStep::tuck;
    waiting_ = step == OfficeTourStep::agent || step == OfficeTourStep::openHUD;
    static_cast<TourBar*>(bar_)->outlined = moving_;
    grip_->adjustSize();
    grip_->move(10, (barHeight - grip_->height()) / 2);

    // Wider than waiting_: at request and hudRequest the request is still open, but a click on the
    // bar no longer opens it.
    const bool asks = step == OfficeTourStep::agent || step == OfficeTourStep::request ||
                      step == OfficeTourStep::openHUD || step == OfficeTourStep::hudRequest;
    summary_->setText(asks ? QStringLiteral("1 waiting") : QString::number(variants_.size()) + " working");
    summary_->adjustSize();
    summary_->move(w - 14 - summary_->width(), (barHeight - summary_->height()) / 2);

    auto* row = static_cast<QHBoxLayout*>(heads_->layout());
    // takeAt removes only the layout item, so the old frame must be deleted too, and before the
    // item that gives access to it.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Heads fill the space left of the summary, so the summary has to be placed first. With its x
    // at 240, (240 - 35) / 44 rounds down to 4 heads. The minimum of 1 keeps the first head even
    // when the space is too narrow.
    const int room = std::max(1, static_cast<int>(std::floor((summary_->x() - 35) / double(headStride))));
    const std::size_t shown = std::min(variants_.size(), static_cast<std::size_t>(room));
    highlighted_ = asks && shown > 0;
    for (std::size_t i = 0; i < shown; ++i) {
        const bool ringed = asks && i == 0;
        const GlyphState state = ringed ? GlyphState::blocked : GlyphState::working;
        QWidget* head = nullptr;
        // Without a renderer a status glyph stands in for the avatar. Its fixed size holds the
        // place even if no image is found.
        if (renderer_) {
            AgentAvatarView::Look look;
            look.variant = variants_[i];
            look.state = state;
            head = new AgentAvatarView(*renderer_, look);
        } else {
            auto* glyph = new PixelImageView;
            if (auto image = StatusGlyph::image(state, StatusGlyph::Frame::base))
                glyph->setImage(image->image);
            glyph->setFixedSize(StatusGlyph::canvas, StatusGlyph::canvas);
            head = glyph;
        }
        auto* frame = new HeadFrame(head, ringed, heads_);
        row->addWidget(frame);
        // A child made while the bar is on screen starts hidden, and the size below skips it.
        frame->show();
    }
    heads_->adjustSize();
    heads_->move(headsLeft, (barHeight - heads_->height()) / 2);
    setAccessibleName(waiting_ ? "Open practice request" : "Practice office");
    bar_->setCursor(moving_ ? Qt::OpenHandCursor : waiting_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    bar_->update();
}

QString TourOfficeSurface::summaryText() const {
    return summary_->text();
}

int TourOfficeSurface::headCount() const {
    return heads_->layout()->count();
}

std::optional<QPointF> TourOfficeSurface::firstHeadCenter() const {
    QLayoutItem* first = heads_->layout()->itemAt(0);
    // itemAt gives null for an empty layout, which is the case with no variants or before the
    // first show.
    if (!first || !first->widget()) return std::nullopt;
    const QWidget* head = first->widget();
    // QRect::center() names a whole pixel, and the added half moves to the middle of it: a width
    // of 41 gives 20, then 20.5.
    return QPointF(head->mapTo(window(), QPointF(head->rect().center()) + QPointF(0.5, 0.5)));
}

QPoint TourOfficeSurface::windowOrigin() const {
    if (const auto* panel = qobject_cast<const desktop::FloatingPanel*>(window()))
        return panel->placedGeometry().topLeft();
    return window()->geometry().topLeft();
}

void TourOfficeSurface::mousePressEvent(QMouseEvent* event) {
    if (moving_ && event->button() == Qt::LeftButton) {
        // Keeps the pointer and the window origin from the start of the press; follow does nothing
        // until both are set.
        start_ = Press{event->globalPosition(), windowOrigin()};
        didDrag_ = false;
    }
    event->accept();
}

void TourOfficeSurface::mouseMoveEvent(QMouseEvent* event) {
    follow(event->globalPosition(), false);
    event->accept();
}

void TourOfficeSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (moving_) {
        // The final follow must run before start_ is reset, or onDrag would never be told that the
        // drag ended.
        follow(event->globalPosition(), true);
    } else if (waiting_ && bar_->geometry().contains(event->position().toPoint()) && onOpen) {
        onOpen();
    }
    start_.reset();
    didDrag_ = false;
    event->accept();
}

void TourOfficeSurface::follow(QPointF mouse, bool ended) {
    if (!start_) return;
    const QPointF d = mouse - start_->mouse;
    // Movement up to 5 points is not a drag: an offset of (3, 4) is ignored, (6, 0) counts. Once
    // didDrag_ is set, shorter offsets count too, so the window can be brought back to where it
    // started. A press that never passes the limit calls onDrag not even on release.
    if (!didDrag_ && std::hypot(d.x(), d.y()) <= 5) return;
    didDrag_ = true;
    // The offset is added to the origin at the press, not to the last position, so rounding
    // doesn't build up: origin (100, 50) with the pointer moved by (12, -3) gives (112, 47).
    if (onDrag) onDrag(start_->origin + d.toPoint(), mouse, ended);
}

}  // namespace glim::app
