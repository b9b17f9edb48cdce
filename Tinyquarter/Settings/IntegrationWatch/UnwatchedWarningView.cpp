/*
 * Lays out the warning card: an optional avatar at the left, then title, body and buttons in a
 * column. The texts come from `UnwatchedWarningCopy`, which also decides whether there is a set-up
 * button, and clicks go to the two handlers passed in. The amber background is painted by the
 * widget itself beneath its children.
 */
#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

namespace glim::app {

namespace {

QPushButton* cardButton(const std::string& title, std::function<void()> handler, QWidget* card) {
    auto* button = new QPushButton(QString::fromStdString(title), card);
    QFont font = button->font();
    font.setPointSizeF(10);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    button->setAccessibleName(QString::fromStdString(title));
    // The card is the connection's context, so the handler is dropped with it. An empty handler
    // leaves the button without effect.
    QObject::connect(button, &QPushButton::clicked, card, [handler = std::move(handler)] {
        if (handler) handler();
    });
    return button;
}

}  // namespace

UnwatchedWarningView::UnwatchedWarningView(const SettingsDiagnostics::WatchFact& fact,
                                           AgentIconRenderer* icons, std::function<void()> onSetUp,
                                           std::function<void()> onTurnOff, QWidget* parent)
    : QWidget(parent) {
    const UnwatchedWarningCopy copy = UnwatchedWarningCopy::make(fact);
    setAccessibleName(QString::fromStdString(copy.title));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(8);
    // Without a renderer there is no avatar, and the text column takes the whole width.
    if (icons) {
        AgentAvatarView::Look look{.variant = fact.variant,
                                   .model = std::nullopt,
                                   .unwatched = true,
                                   .watch = std::nullopt,
                                   .recovery = std::nullopt};
        avatar_ = new AgentAvatarView(*icons, std::move(look));
        // The avatar is created without a parent, so the card takes ownership here.
        avatar_->setParent(this);
        avatar_->setAccessibleName(QString::fromStdString(fact.name + ", not watched"));
        line->addWidget(avatar_, 0, Qt::AlignTop);
    }
    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    line->addLayout(stack, 1);
    auto* title =
        new TextLabel(copy.title, {.points = 11.5, .weight = QFont::DemiBold, .lines = {.lineCap = 0}}, this);
    auto* body = new TextLabel(
        copy.body, {.points = 11, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 0}}, this);
    stack->addWidget(title);
    stack->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // When the copy has no set-up title, the button is not made and `onSetUp` is never called.
    if (copy.setUpTitle) {
        setup_ = cardButton(*copy.setUpTitle, std::move(onSetUp), this);
        buttons->addWidget(setup_);
    }
    turnOff_ = cardButton(copy.turnOffTitle, std::move(onTurnOff), this);
    buttons->addWidget(turnOff_);
    // Takes up the spare width, so the buttons keep to the left at their own size.
    buttons->addStretch();
    stack->addLayout(buttons);
}

void UnwatchedWarningView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Looked up at each paint for this widget rather than stored, then used at two strengths:
    // faint for the fill, stronger for the outline.
    QColor colour = palette::caution().in(this);
    QPainterPath card;
    // The half-pixel inset centres the 1-wide outline inside the widget's edge, so none of it is
    // cut off: a width of 300 is outlined from 0.5 to 299.5.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    colour.setAlphaF(0.06);
    painter.fillPath(card, colour);
    colour.setAlphaF(0.45);
    // The outline is drawn after the fill, so the fill does not tint over it.
    painter.setPen(QPen(colour, 1));
    painter.drawPath(card);
}

}  // namespace glim::app
