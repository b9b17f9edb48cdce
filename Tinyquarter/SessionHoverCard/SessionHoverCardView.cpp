/*
 * Shows the facts of one session, or a smaller card for the owner. showCard and showOwner fill the
 * labels, choose which are hidden and set the vertical offsets, then lay out and show the widget;
 * clear drops the session and hides it. idealWidth and fittingHeight measure what those calls left
 * behind, so they are meaningful only afterwards, and the height needs the chosen width because
 * the harness line may wrap. paintEvent draws the outline at whatever size the widget was given.
 */
#include "Tinyquarter/SessionHoverCard/SessionHoverCardView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionCardView/SessionCardDotView.hpp"
#include "Tinyquarter/SessionPane/ContextMeterView.hpp"
#include "Tinyquarter/SessionPane/StatusText.hpp"
#include "Tinyquarter/SessionPane/ToneColour.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glim::app {

namespace {

constexpr int margin = 13;
constexpr int relationGap = 16;
constexpr double widest = 224;

// Finds the first row with this label, or null. The pointer leads into card.rows, so it holds only
// while that card is alive and unchanged.
const SessionCard::Row* rowLabelled(const SessionCard& card, std::string_view label) {
    const auto found = std::find_if(card.rows.begin(), card.rows.end(),
                                    [&](const SessionCard::Row& row) { return row.label == label; });
    return found == card.rows.end() ? nullptr : &*found;
}

// The tooltip repeats the text so it can still be read whole when the label is cut to fit.
void setShownText(TextLabel& label, const std::string& text) {
    label.setText(text);
    label.setToolTipText(text);
}

}  // namespace

SessionHoverCardView::SessionHoverCardView(QWidget* parent)
    : QWidget(parent),
      accentDot_(new SessionCardDotView(this)),
      nameLabel_(
          new TextLabel("", {.points = 13.5, .weight = QFont::Medium, .colour = &palette::label()}, this)),
      statePill_(new TextLabel("", {.points = 9.5, .weight = QFont::DemiBold}, this)),
      stateDetail_(new TextLabel("", {.points = 10.5, .colour = &palette::secondaryLabel()}, this)),
      harnessLabel_(new TextLabel(
          "", {.points = 10.5, .colour = &palette::tertiaryLabel(), .lines = {.lineCap = 2}}, this)),
      relationshipLabel_(new TextLabel("", {.points = 10.5, .colour = &palette::secondaryLabel()}, this)),
      watchLabel_(new TextLabel("", {.points = 10.5}, this)),
      contextMeter_(new ContextMeterView(false, {.frame = 1, .fill = 4}, this)),
      contextCaption_(new TextLabel("context", {.points = 11, .colour = &palette::secondaryLabel()}, this)),
      contextValue_(
          new TextLabel("", {.points = 11, .weight = QFont::Medium, .alignment = Qt::AlignRight}, this)) {
    setObjectName(QStringLiteral("sessionHoverCard"));
    desktop::forceDarkAppearance(*this);
    // Lets what lies behind show through around the outline, where only the soft shadow is
    // painted.
    setAttribute(Qt::WA_TranslucentBackground);
    nameLabel_->setObjectName(QStringLiteral("hoverName"));
    harnessLabel_->setObjectName(QStringLiteral("hoverHarness"));
    statePill_->setObjectName(QStringLiteral("hoverState"));
    stateDetail_->setObjectName(QStringLiteral("hoverStateDetail"));
    relationshipLabel_->setObjectName(QStringLiteral("hoverRelationship"));
    watchLabel_->setObjectName(QStringLiteral("hoverWatch"));
    contextMeter_->setObjectName(QStringLiteral("hoverContextMeter"));
    contextValue_->setObjectName(QStringLiteral("hoverContextValue"));
    clear();
}

void SessionHoverCardView::showCard(const OfficeCard& card) {
    // An entry without a session hides the card instead of leaving the previous session's facts
    // up.
    if (!card.sessionCard) return clear();
    showCard(*card.sessionCard, watchInfo ? watchInfo(card.session) : std::nullopt);
}

void SessionHoverCardView::showCard(const SessionCard& card, const std::optional<WatchSessionInfo>& watch) {
    card_ = card;
    isOwner_ = false;
    accentDot_->setColour(palette::glyphStateColour(card.glyph).in(this));
    accentDot_->setAlpha(card.characterOpacity);
    // Without a title row the harness name becomes the heading, and is then left out of the line
    // below so it does not appear twice.
    const SessionCard::Row* title = rowLabelled(card, "title");
    setShownText(*nameLabel_, title ? title->value : card.harnessName);

    std::vector<std::string> parts;
    if (title) parts.push_back(card.harnessName);
    if (card.model) {
        if (const std::optional<std::string> model =
                card.model->model ? card.model->model : card.model->provider)
            parts.push_back(*model);
    }
    if (const SessionCard::Row* repo = rowLabelled(card, "repo")) parts.push_back(repo->value);
    // Joins only the parts that exist: harness A, model B and repo C give "A · B · C", or "B · C"
    // when A is already the heading.
    std::string harness;
    for (const std::string& part : parts) harness += (harness.empty() ? "" : " \u00b7 ") + part;
    setShownText(*harnessLabel_, harness);

    std::string relation;
    // A parent takes precedence, so a session that has both a parent and children shows only the
    // parent.
    if (card.parent)
        relation = "Subagent of " + card.parent->name;
    else if (card.children.size() == 1)
        relation = "1 subagent";
    else if (!card.children.empty())
        relation = std::to_string(card.children.size()) + " subagents";
    setShownText(*relationshipLabel_, relation);
    relationshipLabel_->setVisible(!relation.empty());

    setShownText(*watchLabel_, watch ? watch->stateLine() : "");
    watchLabel_->setColour(palette::secondaryLabel());
    watchLabel_->setVisible(watch.has_value());

    // Both offsets count down from the end of the harness line, and each optional line above adds
    // 16. With relation and watch shown, the watch line sits at 19 and the context at 38; with
    // neither, the context sits at 6. fittingHeight adds the same gaps.
    const int r = relation.empty() ? 0 : relationGap;
    const int w = watch ? relationGap : 0;
    watchTop_ = 3 + r;
    contextTop_ = 6 + r + w;

    if (const SessionCard::Row* state = rowLabelled(card, "state")) {
        const auto [word, qualifier] = splitStatusText(state->value);
        setShownText(*statePill_, QString::fromStdString(word).toUpper().toStdString());
        statePill_->setColour(toneColour(state->tone));
        // Passthrough replaces the qualifier split from the state, even when there is one.
        const std::optional<std::string> detail =
            card.isPassthrough ? std::optional<std::string>("passthrough") : qualifier;
        setShownText(*stateDetail_, detail.value_or(""));
        stateDetail_->setColour(stateDetailColour(state->tone));
        stateDetail_->setVisible(detail.has_value());
    } else {
        setShownText(*statePill_, "");
        setShownText(*stateDetail_, "");
        stateDetail_->hide();
    }

    // The meter needs both the fraction and the text of what is left; lacking either, the summary
    // is shown as a plain caption and value, if there is one.
    if (card.contextFraction && card.contextLeft) {
        contextMeter_->setSummary(*card.contextLeft);
        contextMeter_->setFraction(*card.contextFraction);
        contextMeter_->show();
        contextLineShown_ = false;
    } else {
        contextMeter_->setSummary("");
        contextMeter_->setFraction(0);
        contextMeter_->hide();
        setShownText(*contextValue_, card.contextSummary.value_or(""));
        contextLineShown_ = card.contextSummary.has_value();
    }
    statePill_->show();
    harnessLabel_->show();
    // Needed even when the size stays the same, because layoutViews also applies contextLineShown_
    // to the caption and value.
    layoutViews();
    show();
}

void SessionHoverCardView::showOwner(OwnerStatus status) {
    card_.reset();
    isOwner_ = true;
    accentDot_->setColour(palette::ownerStatusColour(status).in(this));
    accentDot_->setAlpha(1);
    setShownText(*nameLabel_, "You");
    // These labels are hidden but keep the last session's text, so later checks must look at
    // isHidden or isOwner_ and not at the text alone.
    for (TextLabel* label : {statePill_, stateDetail_, harnessLabel_, relationshipLabel_}) label->hide();
    watchLabel_->hide();
    watchTop_ = 3;
    contextTop_ = 6;
    contextMeter_->hide();
    contextLineShown_ = false;
    layoutViews();
    show();
}

void SessionHoverCardView::clear() {
    card_.reset();
    isOwner_ = false;
    hide();
}

// The 41 is both margins plus the 15 that the dot takes before the name. A name 60 wide asks for
// 101, so the least width of 136 wins; whatever the text, a session card stops at 224.
double SessionHoverCardView::idealWidth() const {
    const double base = nameLabel_->sizeHint().width() + 41;
    if (isOwner_) return std::max(base, 88.0);
    const double least = card_ && card_->contextSummary ? 210 : 136;
    // The state and the harness line, each on a line of its own, widen the card to hold them
    // where they can: a short name would cut "waiting 3m 12s".
    double state = statePill_->sizeHint().width() + 2 * margin;
    // Asks isHidden and not isVisible, since a child of a card that is not yet shown is never
    // visible. The 7 is the gap layoutViews leaves between the two labels.
    if (!stateDetail_->isHidden()) state += 7 + stateDetail_->sizeHint().width();
    const double harness = harnessShown() ? harnessLabel_->sizeHint().width() + 2 * margin : 0;
    return std::min(std::max({base, least, state, harness}), widest);
}

bool SessionHoverCardView::harnessShown() const {
    return card_ && !isOwner_ && !harnessLabel_->text().isEmpty();
}

// Includes the gap of 3 above the line, which layoutViews takes off again for the label itself.
// Without a line the result is 0, so what follows moves up.
int SessionHoverCardView::harnessLineHeight(int width) const {
    return harnessShown() ? harnessLabel_->heightForWidth(std::max(0, width - 2 * margin)) + 3 : 0;
}

double SessionHoverCardView::fittingHeight(double width) const {
    if (isOwner_) return 44;
    double height = (card_ && card_->contextSummary ? 94 : 62) + harnessLineHeight(static_cast<int>(width));
    if (card_ && (card_->parent || !card_->children.empty())) height += relationGap;
    if (card_ && !watchLabel_->isHidden()) height += relationGap;
    return height;
}

void SessionHoverCardView::setPointerX(double x) {
    // Moving the pointer sideways shifts no label, so a repaint is enough; changing its edge moves
    // the content and needs a new layout.
    pointerX_ = x;
    QWidget::update();
}

void SessionHoverCardView::setPointerEdge(PointerEdge edge) {
    pointerEdge_ = edge;
    layoutViews();
    QWidget::update();
}

QPainterPath SessionHoverCardView::outline() const {
    return hoverCardOutline(QSizeF(size()), pointerEdge_, pointerX_);
}

void SessionHoverCardView::resizeEvent(QResizeEvent*) {
    layoutViews();
}

void SessionHoverCardView::layoutViews() {
    const int inner = std::max(0, width() - 2 * margin);
    const int nameHeight = nameLabel_->sizeHint().height();
    // The body starts below the pointer when the pointer is on top.
    const int top = pointerEdge_ == PointerEdge::top ? 16 : 10;
    accentDot_->move(margin, top + (nameHeight - SessionCardDotView::diameter) / 2);
    nameLabel_->setGeometry(margin + 15, top, std::max(0, inner - 15), nameHeight);

    const int subtitleTop = top + nameHeight + 5;
    // Measured from the detail label even when it is hidden, so the lines below do not jump when
    // the detail comes and goes.
    const int subtitleHeight = stateDetail_->sizeHint().height();
    int x = margin;
    for (TextLabel* label : {statePill_, stateDetail_}) {
        if (label->isHidden() || label->text().isEmpty()) continue;
        // The state takes its width first and the detail gets the rest. In a card 224 wide, a
        // state of 120 puts the detail at 140 with at most 71 left.
        const int wanted = std::min(label->sizeHint().width(), std::max(0, margin + inner - x));
        label->setGeometry(x, subtitleTop + (subtitleHeight - label->sizeHint().height()) / 2, wanted,
                           label->sizeHint().height());
        x += wanted + 7;
    }
    // The harness, model and repository read whole on their own line, below the state.
    const int harnessLine = harnessLineHeight(width());
    harnessLabel_->setGeometry(margin, subtitleTop + subtitleHeight + 3, inner, std::max(0, harnessLine - 3));
    const int subtitleBottom = subtitleTop + subtitleHeight + harnessLine;
    relationshipLabel_->setGeometry(margin, subtitleBottom + 3, inner,
                                    relationshipLabel_->sizeHint().height());
    watchLabel_->setGeometry(margin, subtitleBottom + watchTop_, inner, watchLabel_->sizeHint().height());
    contextMeter_->setGeometry(margin, subtitleBottom + contextTop_, inner,
                               contextMeter_->sizeHint().height());
    const int lineHeight = contextValue_->sizeHint().height();
    // The value claims its width before the caption: with 198 inside the margins, a value of 60
    // leaves the caption 130 after the gap of 8.
    const int valueWidth = std::min(inner, contextValue_->sizeHint().width());
    contextCaption_->setGeometry(margin, subtitleBottom + contextTop_, std::max(0, inner - valueWidth - 8),
                                 lineHeight);
    contextValue_->setGeometry(margin + inner - valueWidth, subtitleBottom + contextTop_, valueWidth,
                               lineHeight);
    // The caption line and the meter share the same place, so contextLineShown_ is false whenever
    // the meter is shown.
    contextCaption_->setVisible(contextLineShown_);
    contextValue_->setVisible(contextLineShown_);
}

void SessionHoverCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    // The shadow falls 3 points below the card.
    QColor shadow(0, 0, 0);
    // Strokes 10 down to 2 wide lie over one another, with alpha rising from about 0.015 to 0.076,
    // so the shadow darkens towards the outline and fades outwards.
    for (int ring = 5; ring >= 1; --ring) {
        shadow.setAlphaF(static_cast<float>(0.38 / 5.0 / ring));
        painter.setPen(QPen(shadow, ring * 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path.translated(0, 3));
    }
    QColor fill = QColor::fromRgbF(0.1F, 0.1F, 0.1F, 0.96F);
    QColor stroke = QColor::fromRgbF(0.3F, 0.3F, 0.3F, 0.65F);
    // Drawn last, so that the nearly opaque fill covers the part of the shadow that falls inside
    // the card.
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(fill);
    painter.drawPath(path);
}

}  // namespace glim::app
