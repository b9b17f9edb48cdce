#include "Tinyquarter/Strip/StripBarView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QMouseEvent>
#include <QPainter>

namespace glim::app {

namespace {

constexpr int buttonSide = 22;

QColor markColour(GlyphState state, const QWidget* widget) {
    switch (state) {
        case GlyphState::blocked: return palette::caution().in(widget);
        case GlyphState::errored: return palette::negative().in(widget);
        case GlyphState::working: return palette::accent().in(widget);
        case GlyphState::quiet: return palette::glyphQuiet().in(widget);
    }
    return palette::accent().in(widget);
}

QToolButton* headerButton(QWidget* parent, const QString& name, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(buttonSide, buttonSide);
    button->setStyleSheet(QStringLiteral("QToolButton { color: rgb(200, 200, 205); border: none; font-size: 14px; }"
                                         "QToolButton:hover { background: rgba(255, 255, 255, 40); border-radius: 4px; }"));
    return button;
}

}  // namespace

StripBarView::StripBarView(QWidget* parent)
    : QWidget(parent),
      officeSizeButton_(headerButton(this, QStringLiteral("officeSize"), QStringLiteral("⤡"), QString())),
      hideButton_(headerButton(this, QStringLiteral("hide"), QStringLiteral("×"), QStringLiteral("Hide Overlay"))) {
    setFixedHeight(height);
    setMinimumWidth(120);
    officeSizeButton_->hide();
    QObject::connect(officeSizeButton_, &QToolButton::clicked, this, [this] {
        if (onOfficeSize)
            onOfficeSize();
    });
    QObject::connect(hideButton_, &QToolButton::clicked, this, [this] {
        if (onHide)
            onHide();
    });
}

void StripBarView::setContent(const StripContent& content, std::optional<Date> now) {
    content_ = content;
    now_ = now;
    update();
}

void StripBarView::setHandoffIndicator(const std::optional<HandoffIndicator>& indicator) {
    handoff_ = indicator;
    update();
}

void StripBarView::setOfficeSizeButton(const std::optional<std::string>& title, const std::string& symbol) {
    officeSizeButton_->setVisible(title.has_value());
    if (!title)
        return;
    officeSizeButton_->setText(QString::fromStdString(symbol));
    officeSizeButton_->setToolTip(QString::fromStdString(*title));
    officeSizeButton_->setAccessibleName(QString::fromStdString(*title));
    layoutButtons();
}

void StripBarView::setHideButtonShown(bool shown) {
    hideButton_->setVisible(shown);
    layoutButtons();
}

void StripBarView::resizeEvent(QResizeEvent*) { layoutButtons(); }

void StripBarView::layoutButtons() {
    int right = width() - 8;
    for (QToolButton* button : {hideButton_, officeSizeButton_}) {
        if (button->isHidden())
            continue;
        right -= buttonSide;
        button->move(right, (height - buttonSide) / 2);
        right -= 2;
    }
}

void StripBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(30, 31, 36));
    painter.setPen(QColor(255, 255, 255, 28));
    painter.drawLine(0, height - 1, width(), height - 1);

    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor(120, 120, 128));
    int x = 12;
    painter.drawText(QRect(x, 0, 12, height), Qt::AlignVCenter, QStringLiteral("⠿"));
    x += 12 + 10;
    if (!content_)
        return;

    if (content_->statusTell) {
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        const QString tell = QString::fromStdString(*content_->statusTell);
        const int tellWidth = painter.fontMetrics().horizontalAdvance(tell) + 12;
        const QColor colour =
            content_->ownerStatus == OwnerStatus::off ? palette::glyphQuiet().in(this) : palette::caution().in(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(x, 13, tellWidth, 18), 9, 9);
        painter.setPen(QColor(20, 20, 20));
        painter.drawText(QRect(x, 13, tellWidth, 18), Qt::AlignCenter, tell);
        x += tellWidth + 8;
        font.setBold(false);
    }

    const int buttonsLeft = width() - 8 - (officeSizeButton_->isHidden() ? 0 : buttonSide + 2) -
                            (hideButton_->isHidden() ? 0 : buttonSide + 2);
    const QString headline = QString::fromStdString(content_->headline());
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    const std::size_t limit = content_->waitAges.empty() ? 4 : 3;
    const int rosterWidth = static_cast<int>(std::min(content_->activeAgents.size(), limit)) * 40 + 30;
    const int headlineRoom = std::max(0, buttonsLeft - 8 - x - rosterWidth);
    if (!headline.isEmpty()) {
        painter.setPen(QColor(190, 190, 198));
        const QString shown = painter.fontMetrics().elidedText(headline, Qt::ElideRight, headlineRoom);
        painter.drawText(QRect(x, 0, headlineRoom, height), Qt::AlignVCenter | Qt::AlignLeft, shown);
        x += painter.fontMetrics().horizontalAdvance(shown) + 10;
    }

    font.setPixelSize(10);
    painter.setFont(font);
    std::size_t drawn = 0;
    for (const auto& item : content_->activeAgents) {
        if (drawn == limit)
            break;
        QColor colour = markColour(item.state, this);
        colour.setAlphaF(static_cast<float>(item.opacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(x, 15, 14, 14));
        x += 18;
        if (const auto age = content_->waitAges.find(item.session); age != content_->waitAges.end()) {
            painter.setPen(age->second.isEscalated ? palette::negative().in(this) : QColor(210, 210, 215));
            const QString label = QString::fromStdString(age->second.label);
            painter.drawText(QRect(x, 0, 30, height), Qt::AlignVCenter | Qt::AlignLeft, label);
            x += painter.fontMetrics().horizontalAdvance(label) + 6;
        }
        x += 4;
        ++drawn;
    }
    if (content_->activeAgents.size() > drawn) {
        painter.setPen(QColor(190, 190, 198));
        painter.drawText(QRect(x, 0, 40, height), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("+%1").arg(content_->activeAgents.size() - drawn));
    }
    if (handoff_) {
        painter.setPen(palette::accent().in(this));
        const QString summary = QString::fromStdString(handoff_->summary());
        const int w = painter.fontMetrics().horizontalAdvance(summary);
        painter.drawText(QRect(buttonsLeft - w - 6, 0, w, height), Qt::AlignVCenter, summary);
    }
}

void StripBarView::mousePressEvent(QMouseEvent* event) { drag_.press(*event, *this); }

void StripBarView::mouseMoveEvent(QMouseEvent* event) {
    if (draggable_)
        drag_.move(*event, *this);
}

void StripBarView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_.release(*event) && onDragEnd)
        onDragEnd();
}

}  // namespace glim::app
