/*
 * Paints the bar by hand, with real tool buttons only for hiding, the office size and the
 * hand-off. Most setters store their value and go through layoutButtons, which places the buttons
 * and asks for a repaint. Layout and painting both work out the roster afresh in currentRoster,
 * from the same fonts that draw it, so what is measured matches what is shown. Each paint also
 * records where the heads stand; tooltips and accessible elements are served from that record
 * until the next paint.
 */
#include "Tinyquarter/Strip/StripBarView.hpp"

#include "GlimScene/Scene/OwnerStatusTell.hpp"
#include "GlimSceneGraph/Rendering/QtColour.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace glim::app {

namespace {

constexpr int buttonSide = 24;
constexpr double waitHeadSide = 24;
constexpr double rosterSpacing = 4;
const QColor barBackground(30, 31, 36);
// The bar is dark in either appearance, so its texts take a hue's dark text value.
QColor onBar(const Colour& colour) {
    return palette::asText(colour).resolved({.dark = true});
}
// Where a head's status badge stands in its 18-pixel picture, y down.
const QRectF badgeColumn(10, 1, 8, 16);

// Colours the plain dot that paintHead draws when there is no picture. The return after the switch
// catches a value outside the listed states.
QColor markColour(GlyphState state, const QWidget* widget) {
    switch (state) {
        case GlyphState::blocked:
            return palette::caution().in(widget);
        case GlyphState::errored:
            return palette::negative().in(widget);
        case GlyphState::working:
            return palette::accent().in(widget);
        case GlyphState::quiet:
            return palette::glyphQuiet().in(widget);
    }
    return palette::accent().in(widget);
}

// The tip doubles as the accessible name, because the visible text is only a symbol. The office
// size button starts with an empty tip and gets its wording in setOfficeSizeButton.
QToolButton* headerButton(QWidget* parent, const QString& name, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(buttonSide, buttonSide);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: rgb(200, 200, 205); border: none; font-size: 14px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 40); border-radius: 4px; }"));
    return button;
}

QFont sized(double points, QFont::Weight weight) {
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

QFont calmFont() {
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

// Fixed digits keep a ticking age from shifting the line.
QFont waitAgeFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont summaryFont() {
    return sized(11, QFont::Medium);
}

QFont tellFont() {
    QFont font = uiFont(9.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return font;
}

// The size of the owner status pill, used both to draw it and to tell the roster how much room it
// takes. Rounding up keeps the width whole: a text 41.3 wide gives 42 + 12 = 54, leaving about 6
// on each side of the centred text.
QSizeF pillSize(const std::string& tell) {
    const QFontMetricsF metrics(tellFont());
    return {std::ceil(metrics.horizontalAdvance(QString::fromStdString(tell))) + 12,
            std::ceil(metrics.height()) + 2};
}

double pillWidth(const std::string& tell) {
    return pillSize(tell).width();
}

// The office's own tag colours: the bar and the room show one sign.
QColor tellColour(OwnerStatus status) {
    return sg::toQColor(scene::ownerStatusTellColour(status));
}

// The width of the widest line, since a text may hold line breaks: "ab\nabcd" measures as "abcd".
// An empty text measures 0.
double advance(const QFont& font, const std::string& text) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The bar's own fonts.
struct BarTextMeasurer final : StripTextMeasurer {
    double calmWidth(const std::string& text) const override { return advance(calmFont(), text); }
    // Measured in DemiBold, the weight of an escalated wait; paintRosterItem draws the other ages
    // in Medium.
    double waitAgeWidth(const std::string& label) const override { return advance(waitAgeFont(), label); }
    double summaryWidth(const std::string& summary) const override { return advance(summaryFont(), summary); }
    double handoffButtonWidth(const std::string& title) const override {
        // layoutButtons sizes the real button with this same sum, so the room the roster reserves
        // and the button's width agree.
        return advance(calmFont(), title) + 16;
    }
};

// The accent title of the hand-off entry; its tip names what it opens.
QToolButton* handoffEntry(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("handoff"));
    button->setAutoRaise(true);
    button->setFont(calmFont());
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 40); border-radius: 4px; }")
            .arg(onBar(palette::accent()).name()));
    // Starts hidden; layoutButtons shows it once the roster has a hand-off to offer.
    button->hide();
    return button;
}

}  // namespace

// The buttons are children of the bar, so Qt deletes them with it. Their handlers look at
// onOfficeSize, onHide and onHandoff at the moment of the click, so these can be set or replaced
// later, and an unset one is skipped.
StripBarView::StripBarView(QWidget* parent)
    : QWidget(parent),
      handoffButton_(handoffEntry(this)),
      officeSizeButton_(headerButton(this, QStringLiteral("officeSize"), QStringLiteral("⤡"), QString())),
      hideButton_(
          headerButton(this, QStringLiteral("hide"), QStringLiteral("×"), QStringLiteral("Hide Overlay"))) {
    setFixedHeight(height);
    setMinimumWidth(120);
    PaintedAccessibles::expose(*this, accessibles_);
    officeSizeButton_->hide();
    QObject::connect(officeSizeButton_, &QToolButton::clicked, this, [this] {
        if (onOfficeSize) onOfficeSize();
    });
    QObject::connect(hideButton_, &QToolButton::clicked, this, [this] {
        if (onHide) onHide();
    });
    QObject::connect(handoffButton_, &QToolButton::clicked, this, [this] {
        if (onHandoff) onHandoff();
    });
}

void StripBarView::setContent(const StripContent& content) {
    // Equal content causes neither layout nor repaint. Before the first call content_ is empty and
    // equals nothing, so the first content gets through.
    if (content_ == content) return;
    content_ = content;
    layoutButtons();
}

void StripBarView::setHandoffIndicator(const std::optional<HandoffIndicator>& indicator) {
    handoff_ = indicator;
    layoutButtons();
}

void StripBarView::setOfficeSizeButton(const std::optional<std::string>& title, const std::string& symbol) {
    officeSizeButton_->setVisible(title.has_value());
    if (!title) return;
    officeSizeButton_->setText(QString::fromStdString(symbol));
    officeSizeButton_->setToolTip(QString::fromStdString(*title));
    officeSizeButton_->setAccessibleName(QString::fromStdString(*title));
    layoutButtons();
}

void StripBarView::setIconRenderer(std::shared_ptr<AgentIconRenderer> renderer) {
    iconRenderer_ = std::move(renderer);
    // Whether there is a renderer is an input to the roster, so the hand-off button's place is
    // worked out again too, not just the picture.
    layoutButtons();
}

void StripBarView::setLimitsWhileWaiting(bool limits) {
    limitsWhileWaiting_ = limits;
    layoutButtons();
}

// Empty until the first content arrives, because currentRoster dereferences content_.
std::optional<StripRoster> StripBarView::roster() const {
    return content_ ? std::optional(currentRoster()) : std::nullopt;
}

void StripBarView::setHideButtonShown(bool shown) {
    hideButton_->setVisible(shown);
    layoutButtons();
}

void StripBarView::resizeEvent(QResizeEvent*) {
    // The width sets the roster's budget as well as the buttons' places, so a resize can change
    // which entries are shown.
    layoutButtons();
}

void StripBarView::layoutButtons() {
    // Places buttons from the right edge inwards. In a bar 400 wide with both shown, the hide
    // button stands at 368 and the office size button at 342, and buttonsLeft gives 340.
    int right = width() - 8;
    for (QToolButton* button : {hideButton_, officeSizeButton_}) {
        // isHidden asks whether the button itself was hidden. isVisible would also be false while
        // the bar has not been shown yet, and the buttons would then not be placed.
        if (button->isHidden()) continue;
        right -= buttonSide;
        button->move(right, (height - buttonSide) / 2);
        right -= 2;
    }
    // The roster decides whether the hand-off appears and under which title; without content there
    // is none.
    const std::optional<StripRoster::Handoff> handoff = content_ ? currentRoster().handoff : std::nullopt;
    handoffButton_->setVisible(handoff.has_value());
    if (handoff) {
        const QString tip = QString::fromStdString(handoff->toolTip);
        handoffButton_->setText(QString::fromStdString(handoff->title));
        handoffButton_->setToolTip(tip);
        handoffButton_->setAccessibleName(tip);
        const int w = static_cast<int>(std::ceil(BarTextMeasurer().handoffButtonWidth(handoff->title)));
        // The right edge of the entry meets buttonsLeft: with 340 there and a width of 96, it
        // starts at 244.
        handoffButton_->setGeometry(buttonsLeft() - w, (height - buttonSide) / 2, w, buttonSide);
    }
    update();
}

void StripBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), barBackground);
    // Both records are rebuilt on each paint, so heads that moved or went away leave no tooltip or
    // accessible element behind. It also resets painted_, which the previous paint moved from.
    toolTips_.clear();
    painted_.clear();
    painter.setPen(QColor(255, 255, 255, 28));
    painter.drawLine(0, height - 1, width(), height - 1);

    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor(120, 120, 128));
    int x = 12;
    painter.drawText(QRect(x, 0, 12, height), Qt::AlignVCenter, QStringLiteral("⠿"));
    // The grip starts at 12 and takes 12 plus a gap of 10, so the pill or the roster begins at 34.
    x += 12 + 10;
    if (!content_) {
        // With no content there is nothing to name, and elements from an earlier paint must not
        // linger.
        accessibles_.replace({});
        return;
    }

    if (content_->statusTell) {
        painter.setFont(tellFont());
        const QString tell = QString::fromStdString(*content_->statusTell);
        const QSizeF size = pillSize(*content_->statusTell);
        // The top is rounded to a whole pixel, and pillSize gives whole sizes, so the cast to int
        // further down loses nothing.
        const QRectF pill(x, std::round((height - size.height()) / 2), size.width(), size.height());
        const QColor colour = tellColour(content_->ownerStatus);
        QColor border = colour;
        border.setAlphaF(0.4f);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, 1));
        // Half a pixel inwards on each side keeps the one-pixel line within the pill's own bounds.
        painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.setPen(colour);
        painter.drawText(pill, Qt::AlignCenter, tell);
        x += static_cast<int>(size.width()) + 8;
    }

    const StripRoster roster = currentRoster();
    const QFont calm = calmFont();
    painter.setFont(calm);
    // Indexed by the numeric value of calmTone, so the order here has to follow that enumeration,
    // and a further tone needs a further entry.
    const QColor tones[] = {QColor(190, 190, 198), palette::caution().in(this), palette::negative().in(this)};
    if (!roster.calmText.empty()) {
        painter.setPen(tones[static_cast<int>(roster.calmTone)]);
        const QString text = QString::fromStdString(roster.calmText);
        // Measured by widest line, so a calm text with a line break gets a box that fits its
        // longer line.
        const int textWidth = static_cast<int>(std::ceil(BarTextMeasurer().calmWidth(roster.calmText)));
        painter.drawText(QRect(x, 0, textWidth, height), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += textWidth + 10;
    }
    // Each item draws itself at x and returns where the next one starts.
    for (const StripRoster::Item& item : roster.items) x = paintRosterItem(painter, item, x);
    accessibles_.replace(std::move(painted_));
}

// Repeats the arithmetic of layoutButtons without moving anything: 8 at the edge, then 26 for each
// button not hidden. A change to spacing or button size has to be made in both.
int StripBarView::buttonsLeft() const {
    return width() - 8 - (officeSizeButton_->isHidden() ? 0 : buttonSide + 2) -
           (hideButton_->isHidden() ? 0 : buttonSide + 2);
}

// Needs content_ to be set; its callers check that first. Nothing is cached, so a change of
// content, width, renderer or hand-off counts from the next call.
StripRoster StripBarView::currentRoster() const {
    const BarTextMeasurer measurer;
    std::optional<double> pill;
    if (content_->statusTell) pill = pillWidth(*content_->statusTell);
    // The whole condition before the question mark is taken together: the limit is 3 only when
    // someone is waiting and limitsWhileWaiting_ is set, and 4 otherwise.
    const std::size_t limit = content_->waitAges.empty() || !limitsWhileWaiting_ ? 4 : 3;
    // The roster is given the room between rosterStart and the buttons, less 8. With buttonsLeft
    // at 340 that is 332 - rosterStart. The pill's width goes in separately.
    return StripRoster::render({.content = *content_,
                                .measurer = measurer,
                                .hasIconRenderer = iconRenderer_ != nullptr,
                                .agentLimit = limit,
                                .statusPillWidth = pill,
                                .handoff = handoff_,
                                .widthBudget = static_cast<double>(buttonsLeft() - rosterStart - 8)});
}

// Draws one item with its left edge at x and returns the x of the next, gap included. Heads and
// waits also add an accessible element to painted_; dividers, counts and the summary do not.
int StripBarView::paintRosterItem(QPainter& painter, const StripRoster::Item& item, int x) {
    const auto head = [&](const StripContent::AgentItem& agent, int side, QString name) {
        const QRectF frame(x, (height - side) / 2.0, side, side);
        paintHead(painter, agent, frame);
        painted_.push_back({frame.toAlignedRect(), std::move(name)});
    };
    const auto avatarName = [](const StripContent::AgentItem& agent) {
        return AgentAvatarView::accessibleLabel({.variant = agent.variant,
                                                 .model = agent.model,
                                                 .state = agent.state,
                                                 .watch = agent.watch,
                                                 .recovery = agent.recovery});
    };
    // Returns the width used, rounded up, plus the padding, so the caller can add it straight to
    // x.
    const auto text = [&](const std::string& value, const QFont& font, const QColor& colour, int padding) {
        painter.setFont(font);
        painter.setPen(colour);
        const QString shown = QString::fromStdString(value);
        const int w = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(shown)));
        painter.drawText(QRect(x, 0, w + padding, height), Qt::AlignVCenter | Qt::AlignLeft, shown);
        return w + padding;
    };
    const QColor secondary(190, 190, 198);
    if (std::holds_alternative<StripRoster::Divider>(item)) {
        painter.setPen(QColor(255, 255, 255, 40));
        painter.drawLine(x, 12, x, height - 12);
        return x + 8;
    }
    if (const auto* agent = std::get_if<StripRoster::Head>(&item)) {
        head(agent->agent, 40, avatarName(agent->agent));
        // The head's 40 plus a gap of 4; the small glyph below moves on by 18 + 4 in the same way.
        return x + 44;
    }
    if (const auto* glyph = std::get_if<StripRoster::Glyph>(&item)) {
        head(glyph->agent, 18, avatarName(glyph->agent));
        return x + 22;
    }
    if (const auto* wait = std::get_if<StripRoster::WaitHead>(&item)) {
        // Starting at x = 100, the head fills 100 to 124 and its age starts at 128. An age 30 wide
        // then ends at 158, and the next item starts at 162.
        const QRectF frame(x, (height - waitHeadSide) / 2, waitHeadSide, waitHeadSide);
        paintWaitHead(painter, *wait, frame);
        x += static_cast<int>(waitHeadSide + rosterSpacing);
        QFont font = waitAgeFont();
        // Replaces the weight waitAgeFont set, so that only an escalated wait stands out in bold
        // as well as in colour.
        font.setWeight(wait->escalated ? QFont::DemiBold : QFont::Medium);
        const QColor colour = wait->escalated ? onBar(palette::caution()) : secondary;
        const int ageWidth = text(wait->age, font, colour, 0);
        // The head and its age are one element.
        painted_.push_back({frame.toAlignedRect().united(QRect(x, 0, ageWidth, height)),
                            QString::fromStdString(wait->agent.variant.rawValue + ", waiting " + wait->age)});
        return x + ageWidth + static_cast<int>(rosterSpacing);
    }
    // The count keeps a gap from the working summary after it: "+19  +10 working".
    if (const auto* overflow = std::get_if<StripRoster::Overflow>(&item))
        return x +
               std::max(text("+" + std::to_string(overflow->count), waitAgeFont(), secondary, 0),
                        overflow->count < 10 ? 20 : 27) +
               6;
    // An integration has no agent of its own, so a quiet, faded one is made up and drawn through
    // the same path as a real head. Its accessible name says that it is not watched.
    if (const auto* unwatched = std::get_if<StripRoster::Unwatched>(&item)) {
        StripContent::AgentItem quiet;
        quiet.variant = unwatched->integration.variant;
        quiet.state = GlyphState::quiet;
        quiet.opacity = 0.45;
        head(quiet, 40, QString::fromStdString(unwatched->integration.name + ", not watched"));
        return x + 44;
    }
    // std::get throws if the item holds anything but a summary, so a new kind of roster item needs
    // its own branch above.
    return x + text(std::get<StripRoster::Summary>(item).text, summaryFont(), secondary, 6);
}

// The border grows inwards by half its pen width, so the thicker escalated one covers no more room
// than the thin one. The head is inset by 4 on each side, which leaves 16 of the 24.
void StripBarView::paintWaitHead(QPainter& painter, const StripRoster::WaitHead& wait, const QRectF& frame) {
    QColor border = palette::caution().in(this);
    border.setAlphaF(wait.escalated ? 1.0f : 0.55f);
    const double width = wait.escalated ? 2 : 1;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(border, width));
    painter.drawRoundedRect(frame.adjusted(width / 2, width / 2, -width / 2, -width / 2), 5, 5);
    paintHead(painter, wait.agent, frame.adjusted(4, 4, -4, -4));
}

void StripBarView::paintHead(QPainter& painter, const StripContent::AgentItem& agent, const QRectF& frame) {
    // Recorded before any drawing, so the recovery tip is there whether a picture or the plain dot
    // follows.
    if (agent.recovery) toolTips_.emplace_back(frame.toAlignedRect(), agent.recovery->label);
    std::optional<PixelImage> image;
    std::optional<PixelImage> recovery;
    if (iconRenderer_) {
        // The recovery timer stands where the error badge would.
        if (agent.recovery) {
            const std::vector<PixelImage> frames = iconRenderer_->recoveryBadgeFrames();
            // Without a frame for this timer step, recovery stays empty and the icon keeps the
            // badge of the agent's own state.
            if (const auto index =
                    AgentAvatarView::recoveryFrameIndex(agent.recovery->timerStep, frames.size()))
                recovery = frames[*index];
        }
        // The quiet state is asked for while a recovery frame is drawn, so that the error badge
        // does not appear beneath it.
        image = iconRenderer_->icon(agent.variant, recovery ? GlyphState::quiet : agent.state,
                                    AgentIconRenderer::Style::head, agent.model);
        image = iconRenderer_->watchedHead(image, agent.watch, barBackground);
    }
    // Without a renderer, or when it gives no picture, control falls through to the coloured dot
    // at the end.
    if (image) {
        image->draw(painter, frame, agent.opacity);
        if (recovery) {
            // In the head's own pixels: the badge column right of the face.
            const double scale = frame.width() / image->size().width();
            // An 18-pixel picture in a frame 40 wide is scaled by about 2.22, so the badge column
            // starts 22.2 from the frame's left and is 17.8 wide. The badge fills that width,
            // keeps its own proportions and is centred in the column's height.
            const double width = badgeColumn.width() * scale;
            const double badgeHeight = width * recovery->size().height() / recovery->size().width();
            const QRectF column(frame.x() + badgeColumn.x() * scale, frame.y() + badgeColumn.y() * scale,
                                width, badgeColumn.height() * scale);
            recovery->draw(painter,
                           QRectF(column.x(), column.center().y() - badgeHeight / 2, width, badgeHeight),
                           agent.opacity);
        }
        return;
    }
    QColor colour = markColour(agent.state, this);
    // The dot takes the agent's opacity too, so a faded head stays faded without its picture.
    colour.setAlphaF(static_cast<float>(agent.opacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(frame.adjusted(2, 2, -2, -2));
}

std::optional<std::string> StripBarView::toolTipAt(QPoint point) const {
    // Looks through the areas of the last paint, in the bar's own coordinates; the first that
    // contains the point wins.
    for (const auto& [area, tip] : toolTips_)
        if (area.contains(point)) return tip;
    return std::nullopt;
}

bool StripBarView::event(QEvent* event) {
    // Everything except tooltip requests has to go on to QWidget, which dispatches painting,
    // resizing and the mouse handlers from there.
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // The lookup uses the position within the bar, while the tip is placed by screen position.
    // Away from a recovering head, a tip still showing is taken down.
    if (const std::optional<std::string> tip = toolTipAt(help->pos()))
        QToolTip::showText(help->globalPos(), QString::fromStdString(*tip), this);
    else
        QToolTip::hideText();
    return true;
}

void StripBarView::mousePressEvent(QMouseEvent* event) {
    drag_.press(*event, *this);
}

void StripBarView::mouseMoveEvent(QMouseEvent* event) {
    // A press is noted even when the bar is not draggable; only the movement is held back.
    if (draggable_) drag_.move(*event, *this);
}

void StripBarView::mouseReleaseEvent(QMouseEvent* event) {
    // release comes first in the condition, so the drag is told of the release even when no
    // onDragEnd is set.
    if (drag_.release(*event) && onDragEnd) onDragEnd();
}

}  // namespace glim::app
