/*
 * Shows a card's recent activity in one of two presentations. An update empties the stack, forgets
 * what was opened when the session key changes, then takes the widgets from inspectorViews or
 * hudViews and adds them in the order given. A click changes expanded_ or reading_, runs the
 * update again with the displayed card and then reports the resize. The log made by setAgent feeds
 * the HUD's rows alone.
 */
#include "Tinyquarter/SessionCardView/SessionActivityWidget.hpp"

#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Activity/ActivityRow.hpp"
#include "Tinyquarter/Activity/DialogueBoxView.hpp"
#include "Tinyquarter/Activity/LogStackView.hpp"
#include "Tinyquarter/Activity/SessionRail.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace glim::app {

namespace {

constexpr std::size_t hudCompactRows = 8;
constexpr int dialogueLines = 6;

// One live or not yet final entry is enough to show the marker; an empty list gives false.
bool inProgress(const std::vector<SessionCard::Activity>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const SessionCard::Activity& entry) { return entry.isLive || !entry.isFinal; });
}

QWidget* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

std::string trimmed(const std::string& text) {
    // Text of whitespace alone has no first character to keep and returns early, so the length
    // below is never worked out from npos. For " ok\n" first is 1 and the last kept index is 2,
    // which gives a length of 2.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

TextLabel* noteLabel(const std::string& text) {
    auto* label =
        new TextLabel(text, {.points = 11, .colour = &palette::tertiaryLabel(), .lines = {.lineCap = 2}});
    label->setObjectName(QStringLiteral("activityNote"));
    return label;
}

}  // namespace

SessionActivityWidget::SessionActivityWidget(Presentation presentation, QWidget* parent)
    : QWidget(parent),
      presentation_(presentation),
      stack_(new QVBoxLayout(this)),
      overviewRows_(new LogStackView(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(7);
    overviewRows_->hide();
    // The callback holds a guarded pointer, which turns null when the widget is destroyed.
    QPointer<SessionActivityWidget> self(this);
    overviewRows_->onToggle = [self](const SessionLog::Row& row) {
        if (!self) return;
        // The reading must change before the update, because the update draws the rows from it;
        // the resize is reported last, when the new rows are in the stack.
        self->reading_.toggle(row);
        self->update(self->displayedCard_);
        if (self->onDidResize) self->onDidResize();
    };
    hide();
}

// Redraws nothing by itself: the log is read at the next update. A null agent leaves no log.
void SessionActivityWidget::setAgent(const Agent* agent) {
    log_.reset();
    if (agent != nullptr) log_ = sessionLog(*agent, std::nullopt);
}

Date SessionActivityWidget::currentTime() const {
    return now ? now() : Clock::system()->now();
}

void SessionActivityWidget::toggleActivity(std::int64_t id) {
    // An erase that removes nothing means the row was closed, so the id is inserted and the row
    // opens.
    if (!expanded_.erase(id)) expanded_.insert(id);
    update(displayedCard_);
    if (onDidResize) onDidResize();
}

void SessionActivityWidget::update(const std::optional<SessionCard>& card) {
    // Taking an item out of the layout leaves its widget alive, so the item and the widget are
    // disposed of separately. The overview rows are spared because the widget keeps them for
    // reuse.
    while (QLayoutItem* item = stack_->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget != nullptr && widget != overviewRows_) {
            // A row among them may be running the click that asked for this.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    overviewRows_->hide();
    std::optional<std::string> key;
    if (card) key = card->session.harness.rawValue + "|" + card->session.native;
    // Having no card also counts as a change of key, so showing the same session again after an
    // empty update starts with its rows closed.
    if (key != activeSessionKey_) {
        expanded_.clear();
        reading_ = {};
        activeSessionKey_ = key;
    }
    displayedCard_ = card;
    if (!card) {
        currentEntries_.clear();
        hide();
        return;
    }
    show();
    std::set<std::int64_t> present;
    for (const SessionCard::Activity& entry : card->activity) present.insert(entry.id);
    // Ids that have left the card are forgotten, so the set does not grow with the session's
    // history.
    std::erase_if(expanded_, [&](std::int64_t id) { return !present.contains(id); });
    const std::vector<QWidget*> views =
        presentation_ == Presentation::inspector ? inspectorViews(*card) : hudViews(*card);
    for (QWidget* view : views) {
        stack_->addWidget(view);
        // The overview rows were hidden above, so adding them to the stack is not enough to bring
        // them back.
        view->show();
    }
}

QWidget* SessionActivityWidget::header(const std::string& title, const Colour& colour, bool live) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new TextLabel(title, {.points = 9, .weight = QFont::DemiBold, .colour = &colour}), 0,
                      Qt::AlignVCenter);
    layout->addStretch(1);
    auto* marker =
        new TextLabel("\u25cf LIVE", {.points = 9, .weight = QFont::DemiBold, .colour = &palette::caution()});
    marker->setObjectName(QStringLiteral("liveMarker"));
    layout->addWidget(marker, 0, Qt::AlignVCenter);
    // Set after the marker has joined the row's layout and so has a parent; a widget shown without
    // one would open as a window of its own.
    marker->setVisible(live);
    return row;
}

std::vector<QWidget*> SessionActivityWidget::inspectorViews(const SessionCard& card) {
    currentEntries_ = card.activity;
    std::vector<QWidget*> views{separator(),
                                header("ACTIVITY", palette::tertiaryLabel(), inProgress(card.activity))};
    QPointer<SessionActivityWidget> self(this);
    const Date at = currentTime();
    for (const SessionCard::Activity& entry : card.activity) {
        // The handler keeps a copy of the id, since the entry belongs to a card that a later
        // update may replace.
        const std::int64_t id = entry.id;
        views.push_back(makeActivityRow(
            entry, expanded_.contains(id), palette::tertiaryLabel(),
            [self, id] {
                if (self) self->toggleActivity(id);
            },
            at));
    }
    // With entries the note is optional and follows them; without entries a note is shown in any
    // case, with a fixed text when the card has none.
    if (!card.activity.empty()) {
        if (card.activityNote) views.push_back(noteLabel(*card.activityNote));
    } else {
        views.push_back(noteLabel(card.activityNote.value_or("nothing reported yet")));
    }
    return views;
}

std::vector<QWidget*> SessionActivityWidget::hudViews(const SessionCard& card) {
    currentEntries_ = card.activity;
    std::vector<QWidget*> views{separator()};
    const auto said = std::find_if(
        card.activity.begin(), card.activity.end(),
        [](const SessionCard::Activity& entry) { return entry.kind == SessionCard::Activity::Kind::said; });
    const bool hasSaid = said != card.activity.end();
    if (hasSaid)
        views.push_back(new DialogueBoxView(card.harnessName, said->text, headImage_, dialogueLines));
    // The dialogue box shows the text as it stands, while the reply passed on for leaving out the
    // repeated row is trimmed at both ends.
    const std::optional<std::string> reply = hasSaid ? std::optional(trimmed(said->text)) : std::nullopt;
    const std::vector<SessionLog::Row> rows =
        SessionLog::compactRows(card.activity, log_, reply, hudCompactRows);
    if (!rows.empty()) {
        views.push_back(header("RECENT ACTIVITY", palette::secondaryLabel(), inProgress(card.activity)));
        overviewRows_->quietColour = &palette::secondaryLabel();
        overviewRows_->headImage = headImage_;
        overviewRows_->showRows(rows, reading_.expanded, reading_.closed, currentTime());
        views.push_back(overviewRows_);
    }
    if (rows.empty() && !hasSaid)
        views.push_back(noteLabel(card.activityNote.value_or("nothing reported yet")));
    if (card.activityNote && !card.activity.empty()) views.push_back(noteLabel(*card.activityNote));
    return views;
}

}  // namespace glim::app
