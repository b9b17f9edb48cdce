#include "Tinyquarter/Watch/WatchPickerRow.hpp"

#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Watch/WatchBudgetBar.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace glim::app {
WatchPickerRow::WatchPickerRow(const HarnessIdentity& identity, AgentIconRenderer* renderer, int number,
                               std::int64_t remaining, std::int64_t limit,
                               const std::optional<std::string>& detail, QWidget* parent)
    : QWidget(parent), name_(identity.displayName) {
    setObjectName(QStringLiteral("watch-picker-row-%1").arg(number));
    title_ = makeWrappingLabel(identity.displayName, 12, QFont::DemiBold, palette::label());
    detail_ = makeWrappingLabel("", 11, QFont::Normal, palette::secondaryLabel());
    number_ = new TextLabel(number <= 9 ? std::to_string(number) : "",
                            {.points = 10, .colour = &palette::tertiaryLabel()});
    number_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    const std::string budgetText =
        std::to_string(remaining) + " of " + std::to_string(limit) + " attempts left today";
    budget_ = makeWrappingLabel(budgetText, 10, QFont::Normal, palette::secondaryLabel());
    bar_ = new WatchBudgetBar;
    bar_->setAmount(remaining);
    bar_->setLimit(limit);
    head_ = makeWatcherHeadView(identity, renderer, false, 30);

    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* topLine = makeRowStack({title_, number_});
    QWidget* text = makeFullWidthColumn({topLine, detail_, bar_, budget_}, 3);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* content = makeRowStack({head_, text});
    content->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 8, 9, 8);
    layout->addWidget(content);
    // The whole row is one target.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleRole(*this, QAccessible::RadioButton);
    setAccessibleName(QString::fromStdString(identity.displayName));
    setUnavailable(detail.value_or("Checking letter model…"));
}

void WatchPickerRow::setProvider(const WatchProvider& provider) {
    provider_ = provider;
    applyDetail("Letter model · " + provider.model);
}

void WatchPickerRow::setUnavailable(const std::string& detail) {
    provider_.reset();
    applyDetail(detail);
}

void WatchPickerRow::applyDetail(const std::string& text) {
    const bool available = isAvailable();
    detail_->setText(text);
    if (auto* head = dynamic_cast<PixelImageView*>(head_)) head->setOpacity(available ? 1 : 0.42);
    title_->setColour(available ? palette::label() : palette::secondaryLabel());
    number_->setVisible(available);
    bar_->setVisible(available);
    budget_->setVisible(available);
    setAccessibleDescription(
        QString::fromStdString(available ? text + ". " + budget_->text().toStdString() : text));
    setEnabled(available);
    update();
}

void WatchPickerRow::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void WatchPickerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = selected_ ? palette::accent().in(this) : Qt::white;
    QColor border = fill;
    fill.setAlphaF(selected_ ? 0.15 : 0.035);
    border.setAlphaF(selected_ ? 0.72 : 0.15);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

void WatchPickerRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isAvailable() && onSelect) onSelect();
}

}  // namespace glim::app
