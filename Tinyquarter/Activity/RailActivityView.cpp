/*
 * Joins a turn card, a following log, a speech bubble and a footer into one page. New data, a
 * toggled row or a changed filter updates the stored state and then goes through rebuild, which
 * hands the same reading_ to the card and the log so that both agree on what is hidden. Cursor
 * moves redraw just the strip, and changes in following swap just the footer's control. The
 * children's callbacks hold a QPointer to the page and do nothing once it is gone.
 */
#include "Tinyquarter/Activity/RailActivityView.hpp"

#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Activity/DialogueBoxView.hpp"
#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Activity/TurnCardView.hpp"
#include "Tinyquarter/Activity/TurnStripView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionCard/SpeechBubbleText.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace glim::app {

RailActivityView::RailActivityView(QWidget* parent) : QWidget(parent) {
    turnCard_ = new TurnCardView(LogStyle::rail);
    log_ = new FollowLogView(LogStyle::rail);
    log_->quietColour = &palette::secondaryLabel();
    log_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    bubbleHost_ = new QWidget;
    bubbleLayout_ = new QVBoxLayout(bubbleHost_);
    bubbleLayout_->setContentsMargins(0, 0, 0, 0);
    bubbleHost_->hide();
    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    hint_ = new TextLabel("", {.points = 10.5, .colour = &palette::secondaryLabel()});
    // With its width hint ignored, a long hint can't force a narrow rail wider.
    hint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footer->addWidget(hint_, 1, Qt::AlignVCenter);
    trailing_ = new QHBoxLayout;
    footer->addLayout(trailing_);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(turnCard_);
    stack->addWidget(log_, 1);
    stack->addWidget(bubbleHost_);
    stack->addLayout(footer);
    setAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Activity"));

    const QPointer<RailActivityView> guard(this);
    log_->onToggle = [guard](const SessionLog::Row& row) {
        if (!guard) return;
        guard->reading_.toggle(row);
        guard->rebuild();
    };
    log_->onFollowingChanged = [guard] {
        if (guard) guard->updateFollowControl();
    };
    // Redraws the strip alone with the new key; a full rebuild would show the whole log again for
    // each cursor step.
    log_->onCursorChanged = [guard](const std::optional<SessionLog::Key>& key) {
        if (!guard || !guard->shownLog_) return;
        if (const auto strip = guard->shownLog_->latestStrip())
            guard->turnCard_->strip()->showStrip(*strip, guard->reading_.hidden, key);
    };
    turnCard_->setOnSelect([guard](const SessionLog::Strip::Block& block) {
        if (guard) guard->log_->selectLine(block.row);
    });
    turnCard_->onFilter = [guard](CallType type) {
        if (guard) guard->toggleFilter(type);
    };
    // Puts the first control into the footer without waiting for the log to report a change.
    updateFollowControl();
    rebuild();
}

void RailActivityView::showSession(const std::optional<SessionLog>& log,
                                   const std::optional<SessionCard>& card) {
    const std::optional<SessionID> session = card ? std::optional(card->session) : std::nullopt;
    // What the reader opened or hid belongs to one session, so it is dropped before the new one is
    // drawn. A missing card counts as no session: going from a session to none and back also
    // starts afresh.
    if (session != session_) {
        session_ = session;
        reading_ = {};
        bubbleKey_.reset();
    }
    shownLog_ = log;
    shownCard_ = card;
    rebuild();
}

void RailActivityView::setHeadImage(std::optional<PixelImage> head) {
    head_ = std::move(head);
    log_->setHeadImage(head_);
    // The bubble's key holds the address of the image inside head_, which stays the same when one
    // image replaces another. Without this reset the bubble would keep the old head.
    bubbleKey_.reset();
    rebuild();
}

void RailActivityView::toggleFilter(CallType type) {
    // erase returns 0 when the type wasn't hidden, and only then is it inserted, so each call
    // flips the type.
    if (!reading_.hidden.erase(type)) reading_.hidden.insert(type);
    rebuild();
}

bool RailActivityView::handleKey(const Key& key) {
    switch (key.command) {
        case KeyCommand::option: {
            // A hidden card may still hold the chips of an earlier strip, so its keys are turned
            // off here.
            const std::vector<CallType> chips =
                turnCard_->isHidden() ? std::vector<CallType>{} : turnCard_->chipTypes();
            // The option counts from zero. The negative check has to come before the cast, which
            // would turn -1 into a huge index.
            if (key.option < 0 || static_cast<std::size_t>(key.option) >= chips.size()) return false;
            toggleFilter(chips[static_cast<std::size_t>(key.option)]);
            return true;
        }
        case KeyCommand::up:
            return log_->moveCursor(-1);
        case KeyCommand::down:
            return log_->moveCursor(1);
        case KeyCommand::commit:
            return log_->openCursorRow();
        default:
            return false;
    }
}

void RailActivityView::rebuild() {
    const std::optional<SessionLog::Strip> strip = shownLog_ ? shownLog_->latestStrip() : std::nullopt;
    if (strip) turnCard_->showStrip(*strip, shownLog_->callTypeCounts(), reading_.hidden, log_->cursor());
    turnCard_->setVisible(strip.has_value());

    const std::optional<std::string> bubble = shownCard_ ? speechBubbleText(*shownCard_) : std::nullopt;
    // The bubble is built again only when its text, speaker or the presence of a head changes. An
    // unset key differs from every string, so a reset forces a new build.
    const std::string key = bubble.value_or("") + "|" + (shownCard_ ? shownCard_->harnessName : "") + "|" +
                            (head_ ? fmt::format("{}", static_cast<const void*>(&*head_)) : "");
    if (key != bubbleKey_) {
        bubbleKey_ = key;
        // A layout item doesn't own its widget, so both are deleted.
        while (QLayoutItem* item = bubbleLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (bubble && shownCard_)
            bubbleLayout_->addWidget(new DialogueBoxView(shownCard_->harnessName, *bubble, head_, 3));
        bubbleHost_->setVisible(bubbleLayout_->count() > 0);
    }

    log_->clock = clock_;
    log_->showLog(shownLog_, bubble, reading_, now ? now() : Clock::system()->now());

    // Read only after the strip and the card's visibility are set above, so the hint matches what
    // handleKey will accept. One chip gives "1 filter", three give "1–3 filter", and the range
    // stops at 9 because the keys are single digits.
    const std::size_t chips = turnCard_->isHidden() ? 0 : turnCard_->chipTypes().size();
    std::string hint = "j k move · ⏎ open";
    if (chips == 1)
        hint += " · 1 filter";
    else if (chips >= 2)
        hint += fmt::format(" · 1–{} filter", std::min<std::size_t>(chips, 9));
    hint_->setText(hint);
}

std::string RailActivityView::hintText() const {
    return hint_->text().toStdString();
}

// Keeps exactly one control in the footer: a label while the log follows, otherwise a button that
// jumps to the end. Both old ones are cleared first, and followButton_ is set to null at once
// although the button itself lives a little longer.
void RailActivityView::updateFollowControl() {
    if (followButton_) {
        // It may be the button being pressed: it goes once its press is over.
        followButton_->hide();
        trailing_->removeWidget(followButton_);
        followButton_->deleteLater();
        followButton_ = nullptr;
    }
    delete followingLabel_;
    followingLabel_ = nullptr;
    if (log_->isFollowing()) {
        followingLabel_ = new TextLabel("▼ following", {.points = 10.5, .colour = &palette::positive()});
        trailing_->addWidget(followingLabel_);
        followingLabel_->show();
        return;
    }
    // Not following doesn't mean that something new has arrived: a count of 0 reads "Newest", a
    // count of 3 reads "3 new".
    const int count = log_->newCount();
    followButton_ = new PaneButton(
        count == 0 ? QStringLiteral("Newest  ▼") : QString::fromStdString(fmt::format("{} new  ▼", count)),
        PaneButton::Size::small);
    followButton_->setPlain(true);
    followButton_->setObjectName(QStringLiteral("rail-follow-jump"));
    followButton_->setAccessibleName(
        count == 0 ? QStringLiteral("Jump to the newest")
                   : QString::fromStdString(fmt::format("{} new, jump to the newest", count)));
    const QPointer<RailActivityView> guard(this);
    followButton_->onPress = [guard] {
        if (!guard) return;
        // Scrolls first, so that the log is already at its end when following is switched on.
        guard->log_->scrollToBottom();
        guard->log_->setFollowing(true);
    };
    trailing_->addWidget(followButton_);
    followButton_->show();
}

}  // namespace glim::app
