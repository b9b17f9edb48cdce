/*
 * Shows one checkable button per app icon and passes a click to the shared AppIconSelection.
 * Buttons stand in the order of allAppIconChoices, so one index serves both lists. After every
 * pick, failed or not, the checks are set again from the selection, and then the matching callback
 * runs.
 */
#include "Tinyquarter/Settings/General/AppIconPicker.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {
namespace {

class IconButton : public QAbstractButton {
public:
    explicit IconButton(QImage image) : image_(std::move(image)) {
        setFixedSize(44, 44);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath outline;
        outline.addRoundedRect(box, 11, 11);
        // The clip must be gone before the ring is drawn: it follows the same outline, and the
        // clip would cut off its outer half.
        painter.save();
        painter.setClipPath(outline);
        // The box is 42 square and the image gets 38 of it, keeping its proportions: a 76 by 38
        // image is drawn 38 by 19, centred.
        const QSizeF shown = QSizeF(image_.size()).scaled(box.size() - QSizeF(4, 4), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown),
                          image_);
        painter.restore();
        if (isChecked()) {
            painter.setPen(QPen(palette::accent().in(this), 2));
            painter.drawPath(outline);
        }
    }

private:
    QImage image_;
};

}  // namespace

AppIconPicker::AppIconPicker(std::shared_ptr<AppIconSelection> selection, std::function<void()> onChange,
                             std::function<void(const AppIconSelection::Failure&)> onFailure, QWidget* parent)
    : QWidget(parent),
      selection_(std::move(selection)),
      onChange_(std::move(onChange)),
      onFailure_(std::move(onFailure)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    for (std::size_t index = 0; index < allAppIconChoices.size(); ++index) {
        const AppIconChoice choice = allAppIconChoices[index];
        auto* button = new IconButton(selection_->icon(choice).image);
        const QString name =
            QString::fromUtf8(label(choice).data(), static_cast<qsizetype>(label(choice).size()));
        button->setToolTip(name);
        button->setAccessibleName(name);
        // clicked, not toggled: refresh calls setChecked, which would otherwise come back into
        // pick.
        connect(button, &QAbstractButton::clicked, this, [this, index] { pick(static_cast<int>(index)); });
        line->addWidget(button);
        buttons_.push_back(button);
    }
    refresh();
}

void AppIconPicker::pick(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= allAppIconChoices.size()) return;
    if (const std::optional<AppIconSelection::Failure> failure =
            selection_->select(allAppIconChoices[index])) {
        // The click has already flipped the button, so the ring goes back to the icon still
        // selected before the failure is told.
        refresh();
        if (onFailure_) onFailure_(*failure);
        return;
    }
    refresh();
    if (onChange_) onChange_();
}

void AppIconPicker::refresh() {
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        // No group makes these buttons exclusive; this comparison is what leaves a single one
        // checked.
        buttons_[index]->setChecked(allAppIconChoices[index] == selection_->selected());
        buttons_[index]->update();
    }
}

}  // namespace glim::app
