/*
 * Lays out a session card as a vertical stack in one of three styles: teaser and HUD show an
 * identity line and labelled rows, the inspector a summary view. In the first two, an update that
 * keeps the card's shape writes new values into the existing labels, and any other runs rebuild,
 * which empties the stack and fills it again. The identity line, meter, relationship view and
 * summary view are kept and moved in and out, while the views listed in built_ are dropped at the
 * next rebuild.
 */
#include "Tinyquarter/SessionCardView/SessionCardWidget.hpp"

#include "GlimCore/Configuration/AppEdition.hpp"
#include "Tinyquarter/Activity/SessionRelationshipView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/HexColour.hpp"
#include "Tinyquarter/SessionCardView/SessionCardDotView.hpp"
#include "Tinyquarter/SessionCardView/StatePillView.hpp"
#include "Tinyquarter/SessionPane/ContextPressure.hpp"
#include "Tinyquarter/SessionPane/StatusText.hpp"
#include "Tinyquarter/SessionPane/ToneColour.hpp"
#include "Tinyquarter/Summary/SessionSummaryView.hpp"
#include "Tinyquarter/Widgets/FlowLayout.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace glim::app {

namespace {

// The order here is the order on the card, whatever the order of the card's own rows. The state is
// left out because the pill shows it in this style.
constexpr std::array<const char*, 10> teaserRowLabels{"context",    "model",     "signal",      "repo",
                                                      "waiting on", "answer in", "answered in", "error",
                                                      "detail",     "recovery"};
constexpr std::array<const char*, 12> hudRowLabels{"state", "context",    "model",     "signal",
                                                   "repo",  "waiting on", "answer in", "answered in",
                                                   "error", "detail",     "recovery",  "tool"};
// Teaser rows with these labels may take three lines; the others are held to one.
constexpr std::array<const char*, 6> wrappingRowLabels{"waiting on", "answer in", "answered in",
                                                       "error",      "detail",    "recovery"};

struct StyleMetrics {
    int spacing;
    int inset;
};

StyleMetrics metricsOf(SessionCardView::Style style) {
    switch (style) {
        case SessionCardView::Style::inspector:
            return {2, 0};
        case SessionCardView::Style::teaser:
            return {3, 10};
        case SessionCardView::Style::hud:
            return {5, 0};
    }
    // Reached only by a value outside the enumeration, which gets the teaser's measures.
    return {3, 10};
}

const Colour& badgeColour(SessionCardView::Style style) {
    return style == SessionCardView::Style::teaser ? palette::tertiaryLabel() : palette::secondaryLabel();
}

// Returns the first row with the label, as a pointer into the card: it is good only while the
// card's rows are left unchanged.
const SessionCard::Row* rowLabelled(const SessionCard& card, std::string_view label) {
    const auto found = std::find_if(card.rows.begin(), card.rows.end(),
                                    [&](const SessionCard::Row& row) { return row.label == label; });
    return found == card.rows.end() ? nullptr : &*found;
}

bool wraps(const std::string& label) {
    return std::find(wrappingRowLabels.begin(), wrappingRowLabels.end(), label) != wrappingRowLabels.end();
}

// A view that is not the pill, dot or name: built for one card and dropped with it.
void dropLater(QWidget* widget) {
    // A button among them may be running the press that asked for this.
    widget->hide();
    // The deletion waits for the event loop, so a running press handler can return first.
    widget->deleteLater();
}

}  // namespace

SessionCardWidget::SessionCardWidget(std::optional<std::string> placeholder, Style style,
                                     AgentIconRenderer* icons, QWidget* parent)
    : QWidget(parent),
      style_(style),
      placeholder_(std::move(placeholder)),
      icons_(icons),
      stack_(new QVBoxLayout(this)),
      identityLine_(new QWidget(this)),
      nameLabel_(new TextLabel("", {.points = 12, .weight = QFont::DemiBold}, identityLine_)),
      accentDot_(new SessionCardDotView(identityLine_)),
      statePill_(new StatePillView(identityLine_)),
      meterBar_(new PixelBarView({.frame = 1, .fill = 4}, desktop::UiTimers::system(), {}, this)),
      relationships_(new SessionRelationshipView(this)) {
    // An empty placeholder counts as none, so rebuild adds no label for it.
    if (placeholder_ && placeholder_->empty()) placeholder_.reset();
    const StyleMetrics metrics = metricsOf(style_);
    stack_->setContentsMargins(metrics.inset, metrics.inset, metrics.inset, metrics.inset);
    stack_->setSpacing(metrics.spacing);
    auto* line = new QHBoxLayout(identityLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(accentDot_, 0, Qt::AlignVCenter);
    line->addWidget(nameLabel_, 1);
    line->addWidget(statePill_, 0, Qt::AlignVCenter);
    statePill_->setVisible(style_ == Style::teaser);
    nameLabel_->setObjectName(QStringLiteral("cardName"));
    meterBar_->setObjectName(QStringLiteral("cardMeter"));
    relationships_->setIconRenderer(icons_);
    identityLine_->hide();
    meterBar_->hide();
    // There is no card yet, so this first build puts up the placeholder, if there is one.
    rebuild();
}

void SessionCardWidget::setShowsFamily(bool shows) {
    if (shows == showsFamily_) return;
    showsFamily_ = shows;
    // The flag must reach the relationship view before the rebuild, which asks that view whether
    // it has something to show.
    relationships_->setShowsFamily(shows);
    rebuild();
}

void SessionCardWidget::setActions(SessionCardActions actions) {
    actions_ = std::move(actions);
    relationships_->onSelectSession = actions_.selectSession;
    relationships_->setOnDismissSession(actions_.dismissSession);
    // The passthrough and dismiss buttons exist only while their actions are set, so a new set of
    // actions needs a new build.
    rebuild();
}

void SessionCardWidget::setIconRenderer(AgentIconRenderer* icons) {
    icons_ = icons;
    relationships_->setIconRenderer(icons);
    // The summary view is created by the first inspector update and is null until then and in the
    // other styles.
    if (summary_ != nullptr) {
        summary_->setIconRenderer(icons);
        summary_->showCard(card_);
    }
}

// Gives the rows a style shows, in the order of its label list; labels the card lacks are skipped,
// and the inspector gets no rows. Both the shape test and the row building use this, so the labels
// on screen and a later call for the same shape agree by index.
std::vector<SessionCard::Row> SessionCardWidget::shownRows(const SessionCard& card, Style style) {
    std::vector<SessionCard::Row> rows;
    const auto collect = [&](const auto& labels) {
        for (const char* label : labels) {
            const SessionCard::Row* row = rowLabelled(card, label);
            if (row == nullptr) continue;
            // A copy is changed, so the card keeps its full value and detail.
            SessionCard::Row shown = *row;
            if (shown.label == "context" && card.contextFraction) {
                // With a known fraction the HUD drops the context row, and the teaser, which has
                // the meter, keeps just the part before the slash: "50k / 200k" becomes "50k". A
                // value without " / " stays whole, because substr takes npos as the rest of the
                // text.
                if (style == Style::hud) continue;
                shown.value = shown.value.substr(0, shown.value.find(" / "));
                shown.detail.reset();
            }
            rows.push_back(std::move(shown));
        }
    };
    if (style == Style::teaser) collect(teaserRowLabels);
    if (style == Style::hud) collect(hudRowLabels);
    return rows;
}

// Tells whether the views built for one card can serve the other. Rows are compared by label and
// tone, which rowView turns into fixed styling; their values are left out because update can write
// those in place.
bool SessionCardWidget::sameShape(const SessionCard& a, const SessionCard& b, Style style) {
    if (a.session != b.session || a.isPassthrough != b.isPassthrough ||
        a.canSetPassthrough != b.canSetPassthrough || a.dismissable != b.dismissable ||
        a.harnessName != b.harnessName || a.parent != b.parent || a.children != b.children)
        return false;
    const std::vector<SessionCard::Row> left = shownRows(a, style);
    const std::vector<SessionCard::Row> right = shownRows(b, style);
    // With both ends given, lists of different lengths compare as unequal.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const SessionCard::Row& x, const SessionCard::Row& y) {
                          return x.label == y.label && x.tone == y.tone;
                      });
}

void SessionCardWidget::update(std::optional<SessionCard> card, const std::optional<std::string>& badge) {
    if (style_ == Style::inspector) {
        // Worked out before the new card is moved into card_, while the old one can still be
        // compared. The summary view takes a new card by itself, so a rebuild is needed only when
        // a card appears or goes, or when the session, its relatives or its dismissable flag
        // change.
        const bool rebuilds = !card || !card_ || card->session != card_->session ||
                              card->parent != card_->parent || card->children != card_->children ||
                              card->dismissable != card_->dismissable;
        card_ = std::move(card);
        badge_ = badge;
        // Must exist before rebuild runs with a card in this style, because rebuild adds it to the
        // stack without a test.
        if (summary_ == nullptr) {
            summary_ = new SessionSummaryView(icons_, this);
            summary_->hide();
            summary_->onDidResize = [this] {
                if (onDidResize) onDidResize();
            };
        }
        summary_->showCard(card_);
        if (rebuilds) rebuild();
        return;
    }
    // The same badge and the same shape mean that label number index still belongs to row number
    // index, so texts are replaced and no widget is rebuilt. This also leaves a button alone while
    // it is being pressed.
    if (card && card_ && badge == badge_ && sameShape(*card, *card_, style_)) {
        const std::vector<SessionCard::Row> rows = shownRows(*card, style_);
        for (std::size_t index = 0; index < valueLabels_.size() && index < rows.size(); ++index) {
            valueLabels_[index]->setText(rows[index].value);
            valueLabels_[index]->setToolTipText(rows[index].value);
        }
        card_ = std::move(card);
        accentDot_->setAlpha(card_->characterOpacity);
        // The fraction and the state are not part of the shape in the teaser, so the meter and
        // pill need their own refresh here.
        refreshMeterAndPill();
        return;
    }
    card_ = std::move(card);
    badge_ = badge;
    rebuild();
}

void SessionCardWidget::rebuild() {
    ++buildCount_;
    while (QLayoutItem* item = stack_->takeAt(0)) delete item;
    // Deleting the layout items left their widgets alive. Those in built_ are dropped here, and
    // the kept ones are hidden below until they are added again.
    for (QWidget* widget : built_) dropLater(widget);
    built_.clear();
    // The labels belong to the rows just dropped, so the pointers must go with them before an
    // update can use them.
    valueLabels_.clear();
    identityLine_->hide();
    meterBar_->hide();
    relationships_->hide();
    // Widgets added with own are deleted at the next rebuild, so the kept members must be passed
    // with false.
    const auto add = [this](QWidget* widget, bool own = true) {
        stack_->addWidget(widget);
        widget->show();
        if (own) built_.push_back(widget);
    };

    if (!card_) {
        if (placeholder_)
            add(new TextLabel(*placeholder_,
                              {.points = 11, .colour = &palette::tertiaryLabel(), .lines = {.lineCap = 2}}));
        // The class has its own update for cards, which hides the inherited one; the qualified
        // name asks for a repaint. One is needed because the teaser's background depends on having
        // a card.
        QWidget::update();
        return;
    }
    if (style_ == Style::inspector) {
        add(summary_, false);
        relationships_->showCard(card_);
        // The view was hidden above, so being visible now means showCard found something to show.
        // An empty one stays out of the stack and takes no spacing.
        if (!relationships_->isHidden()) add(relationships_, false);
        QWidget::update();
        return;
    }

    std::vector<TextLabel::Run> name{{.text = card_->harnessName}};
    if (badge_) {
        name.push_back({.text = "  \u00b7  ", .colour = &badgeColour(style_), .weight = QFont::Normal});
        name.push_back({.text = *badge_, .colour = &badgeColour(style_), .weight = QFont::Normal});
    }
    nameLabel_->setRuns(std::move(name));
    nameLabel_->setToolTipText(card_->harnessName);
    const std::optional<QColor> accent = colourFromHexString(card_->accentHex);
    // An accent that cannot be read as a colour falls back to the secondary label colour.
    accentDot_->setColour(accent.value_or(palette::secondaryLabel().in(this)));
    accentDot_->setAlpha(card_->characterOpacity);
    add(identityLine_, false);
    if (card_->isPassthrough)
        add(new TextLabel("Passthrough \u00b7 answer in the original harness",
                          {.points = 10.5,
                           .weight = QFont::Medium,
                           .colour = &palette::secondaryLabel(),
                           .lines = {.lineCap = 2}}));
    // Adding the meter also shows it, so the refresh must follow: it hides the meter again when
    // the card has no context fraction, and it looks for the meter in the stack.
    if (style_ == Style::teaser) add(meterBar_, false);
    refreshMeterAndPill();
    for (const SessionCard::Row& row : shownRows(*card_, style_)) add(rowView(row));
    relationships_->showCard(card_);
    if (!relationships_->isHidden()) add(relationships_, false);
    if (style_ == Style::teaser) {
        add(copyButtons());
        QPointer<SessionCardWidget> self(this);
        if (card_->canSetPassthrough && actions_.setPassthrough) {
            auto* button =
                new PaneButton(card_->isPassthrough ? "Turn off passthrough  t" : "Enable passthrough  t",
                               PaneButton::Size::small);
            button->setObjectName(QStringLiteral("toggle-session-passthrough"));
            button->setToolTip(
                plainTextToolTip("Send this agent's approvals and questions to its original harness. Cleared "
                                 "by Busy, Away or Off."));
            button->onPress = [self] {
                // Checked again at the press, since the card or the actions may have changed after
                // the button was built. The new setting is the opposite of the card's state at
                // that moment.
                if (!self || !self->card_ || !self->card_->canSetPassthrough ||
                    !self->actions_.setPassthrough)
                    return;
                self->actions_.setPassthrough(self->card_->session, !self->card_->isPassthrough);
            };
            stack_->addWidget(button, 0, Qt::AlignLeft);
            // The button goes into the stack directly to be aligned left, so it has to be listed
            // by hand for the next rebuild to drop it.
            built_.push_back(button);
        }
        if (card_->dismissable && actions_.dismissSession) {
            auto* button = new PaneButton("Dismiss  x", PaneButton::Size::small);
            button->setTone(PaneButton::Tone::caution);
            button->setObjectName(QStringLiteral("dismiss-session"));
            button->setToolTip(plainTextToolTip("Remove from " +
                                                std::string(displayName(AppEdition::standard)) +
                                                ". Reappears if the session reports activity."));
            button->setAccessibleName(QStringLiteral("Dismiss errored session"));
            button->onPress = [self] {
                // The same check at the press as for passthrough: the button may outlast the state
                // that called for it, as its deletion is deferred.
                if (!self || !self->card_ || !self->card_->dismissable || !self->actions_.dismissSession)
                    return;
                self->actions_.dismissSession(self->card_->session);
            };
            stack_->addWidget(button, 0, Qt::AlignLeft);
            built_.push_back(button);
        }
    }
    QWidget::update();
}

// Brings the meter and the pill in line with card_ without touching the rows. Both belong to the
// teaser, so the other styles return at once.
void SessionCardWidget::refreshMeterAndPill() {
    if (style_ != Style::teaser) return;
    const bool metered = card_ && card_->contextFraction;
    if (metered) {
        const double fraction = *card_->contextFraction;
        // The card holds the share used and the bar shows the share left: 0.7 used fills 0.3 of
        // the bar. A fraction above 1 gives an empty bar, while the colour is chosen from the
        // unclamped value.
        meterBar_->setFraction(1 - std::clamp(fraction, 0.0, 1.0), contextPressureColour(fraction).in(this));
    }
    // Rounded to the nearest whole number: 0.256 used leaves 74.4, announced as 74 percent.
    // Without a fraction the name says 100, but the meter is hidden.
    const int percent =
        metered ? static_cast<int>(std::lround((1 - std::clamp(*card_->contextFraction, 0.0, 1.0)) * 100))
                : 100;
    meterBar_->setAccessibleName(QStringLiteral("Context left, %1 percent").arg(percent));
    // indexOf gives -1 for a widget outside the layout, so a meter that was not added stays
    // hidden.
    meterBar_->setVisible(metered && stack_->indexOf(meterBar_) >= 0);
    const SessionCard::Row* state = card_ ? rowLabelled(*card_, "state") : nullptr;
    // The pill has room for the first part of the status text alone, in the tone of the state row.
    if (state != nullptr) statePill_->show(splitStatusText(state->value).first, state->tone);
    statePill_->setVisible(state != nullptr);
    QWidget::update();
}

// Builds one row and appends its value label to valueLabels_. It must therefore run once for each
// shown row, in the order of shownRows, or an in-place update would write a value beside the wrong
// label.
QWidget* SessionCardWidget::rowView(const SessionCard::Row& row) {
    const bool hud = style_ == Style::hud;
    const bool code = row.tone == SessionCard::Tone::code;
    const Colour& labelColour = hud ? palette::secondaryLabel() : palette::tertiaryLabel();
    const Colour* valueColour = nullptr;
    // The HUD colours just the quiet, warning and alert tones and draws the rest in the main label
    // colour. The teaser colours every tone but plain and code, which are drawn in the secondary
    // colour.
    if (hud) {
        const bool toned = row.tone == SessionCard::Tone::quiet || row.tone == SessionCard::Tone::warning ||
                           row.tone == SessionCard::Tone::alert;
        valueColour = toned ? &cardToneColour(row.tone) : &palette::label();
    } else {
        valueColour = row.tone == SessionCard::Tone::plain || code ? &palette::secondaryLabel()
                                                                   : &cardToneColour(row.tone);
    }
    auto* view = new QWidget;
    view->setObjectName(QString::fromStdString("row:" + row.label));
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(0, 0, 0, 0);
    auto* label = new TextLabel(row.label, {.points = 10.5, .colour = &labelColour});
    TextLabel* value = nullptr;
    if (hud) {
        line->setSpacing(6);
        label->setStyle({.points = 10.5, .colour = &labelColour, .alignment = Qt::AlignRight});
        // One fixed width for the right-aligned labels makes the values of all HUD rows start at
        // the same place.
        label->setFixedWidth(62);
        // Code and prose may take three lines and other values two; code also breaks between
        // characters, since a long command or path may have no spaces.
        const bool tall = code || row.tone == SessionCard::Tone::prose;
        value = new TextLabel(row.value,
                              {.points = code ? 10.5 : 11,
                               .monospaced = code,
                               .colour = valueColour,
                               .lines = {.lineCap = tall ? 3 : 2,
                                         .wrap = code ? TextLabel::Wrap::character : TextLabel::Wrap::word}});
        line->addWidget(label, 0, Qt::AlignTop);
        line->addWidget(value, 1);
    } else {
        line->setSpacing(8);
        const bool wrapping = wraps(row.label);
        value = new TextLabel(row.value,
                              {.points = 10.5,
                               .monospaced = true,
                               .colour = valueColour,
                               .lines = {.lineCap = wrapping ? 3 : 1,
                                         .wrap = code ? TextLabel::Wrap::character : TextLabel::Wrap::word},
                               .alignment = Qt::AlignRight});
        if (wrapping) value->setMaximumWidth(190);
        line->addWidget(label, 0, Qt::AlignTop);
        line->addStretch(1);
        // A wrapping value shares the free width with the stretch, up to the maximum set above; a
        // short one gets no stretch of its own and is pushed to the right edge.
        line->addWidget(value, wrapping ? 1 : 0);
    }
    // The line cap can cut the text, so the tooltip holds the whole value.
    value->setToolTipText(row.value);
    valueLabels_.push_back(value);
    return view;
}

// Adds the three copy buttons in a layout that wraps to the width. They are present even without a
// copy action; a press then does nothing.
QWidget* SessionCardWidget::copyButtons() {
    auto* flow = new QWidget;
    flow->setObjectName(QStringLiteral("copyButtons"));
    auto* layout = new FlowLayout(flow, 5, 5);
    QPointer<SessionCardWidget> self(this);
    using Copy = SessionCardActions::Copy;
    const std::array<std::tuple<const char*, const char*, Copy>, 3> buttons{{
        {"Copy resume  c", "copyResume", Copy::resume},
        {"Copy id  i", "copyIdentifier", Copy::identifier},
        {"Copy output  o", "copyOutput", Copy::output},
    }};
    for (const auto& [title, name, action] : buttons) {
        auto* button = new PaneButton(title, PaneButton::Size::small);
        button->setObjectName(QString::fromUtf8(name));
        // The action is captured by value because the table is local and gone by the time of the
        // press, and the callback is looked up only then.
        button->onPress = [self, action] {
            if (self && self->actions_.copy) self->actions_.copy(action);
        };
        layout->addWidget(button);
    }
    return flow;
}

void SessionCardWidget::paintEvent(QPaintEvent*) {
    // Only a teaser that shows a card gets the tinted, rounded background; the placeholder is
    // drawn without one.
    if (style_ != Style::teaser || !card_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = palette::label().in(this);
    fill.setAlphaF(0.05F);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace glim::app
