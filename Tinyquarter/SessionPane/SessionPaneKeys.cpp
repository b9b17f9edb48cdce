/*
 * Decides what each key does in the pane. Qt key events and hosted keys both end in takeKey(),
 * which asks the states that hold the keyboard first, in a fixed order: interrupt, rule, deny
 * reason, answer editor, menu. What they leave goes to takeGeneralKey(). True means the key was
 * used; false passes it on, to onHostKey or, through an ignored event, to the parent widget.
 * Changing the order would let a general command act in the middle of a choice or a typed reason.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"

#include <QKeyEvent>

namespace glim::app {

namespace {

constexpr int scrollStep = 40;

}  // namespace

void SessionPaneView::handleKey(const std::optional<Key>& key) {
    if (key) takeKey(*key);
}

bool SessionPaneView::handleHostedKey(const KeyStroke& stroke) {
    const std::optional<Key> key = keyForEvent(stroke);
    return key && handleHostedKey(*key);
}

// The result tells whether the pane used the key, so it is false even after onHostKey has been
// called with it.
bool SessionPaneView::handleHostedKey(const Key& key) {
    if (takeKey(key)) return true;
    if (onHostKey) onHostKey(key);
    return false;
}

void SessionPaneView::keyPressEvent(QKeyEvent* event) {
    const std::optional<Key> key = keyForEvent(keyStrokeFor(*event));
    if (key && takeKey(*key)) {
        event->accept();
        return;
    }
    // An ignored key event is offered by Qt to the parent widget, which is how unused keys leave
    // the pane.
    event->ignore();
}

bool SessionPaneView::takeKey(const Key& key) {
    // An interrupt on its way, a rule being chosen or a reason being typed keep every key.
    if (interrupt_.handleKey(key)) return true;
    if (rule_.isChoosing()) {
        // Only 1 and 2 choose; other numbers are kept without acting.
        if (key.command != KeyCommand::option || key.option < 2) rule_.handleKey(key);
        // Returned whatever the rule made of the key, so approve or deny cannot fire while a rule
        // is being chosen. Options 0 and 1 reach the rule; 2 and above end here.
        return true;
    }
    // Commit sends the reason and close drops it; any other command is kept without effect.
    if (denyReason_.isComposing()) {
        if (key.command == KeyCommand::commit) denyReason_.send();
        if (key.command == KeyCommand::close) denyReason_.cancel();
        return true;
    }
    // The answer editor keeps the keyboard and its own commands.
    if (questions_.isTyping()) return false;
    // The menu uses movement, commit, close and its own key. Because its own key is taken here
    // while open, takeGeneralKey() only ever has to open it.
    if (isMenuOpen_) {
        switch (key.command) {
            case KeyCommand::up:
                menuView_->moveCursor(-1);
                return true;
            case KeyCommand::down:
                menuView_->moveCursor(1);
                return true;
            case KeyCommand::close:
            case KeyCommand::menu:
                closeMenu();
                return true;
            case KeyCommand::commit:
                menuView_->runCurrent();
                return true;
            default:
                // Any other key closes the menu and then acts as usual, so the Watch key shuts the
                // menu and opens the Watch in one press.
                closeMenu();
                break;
        }
    }
    return takeGeneralKey(key);
}

// Up and down are always used, even at the end of a list. The target is the log, else the
// question's options, else the body.
bool SessionPaneView::takeMovement(int delta) {
    if (isFollowViewShown()) {
        FollowLogView& log = *follow_->views().log;
        // The log scrolls only when its cursor cannot move: a delta of -1 then scrolls by -40.
        if (!log.moveCursor(delta)) log.scrollBy(delta * scrollStep);
        return true;
    }
    if (questions_.isAnswering())
        questions_.moveCursor(delta);
    else
        scrollBody(delta * scrollStep);
    return true;
}

// Each case first tests whether its command applies now and returns false if not, so that the same
// key can still serve the host.
bool SessionPaneView::takeGeneralKey(const Key& key) {
    const std::optional<QueueItem>& item = request_;
    switch (key.command) {
        case KeyCommand::up:
            return takeMovement(-1);
        case KeyCommand::down:
            return takeMovement(1);
        case KeyCommand::approve:
            // Approving needs the stricter one-tap test, while denying below needs only that the
            // request can be answered here. A risky request can thus refuse the approve key and
            // still take deny.
            if (!item || !item->allowsOneTapApproval()) return false;
            decide({ApprovalDecision::Approve{}});
            return true;
        case KeyCommand::deny:
            if (!item || !item->canApproveHere()) return false;
            decide({ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}});
            return true;
        case KeyCommand::open:
            if (!cardActions_.open) return false;
            if (sessionOpenAction) cardActions_.open(*sessionOpenAction);
            return true;
        case KeyCommand::close:
            closeOrCollapse();
            return true;
        case KeyCommand::nextCharacter:
        case KeyCommand::previousCharacter:
            // With fewer than two questions there is nothing to move between, so the key is passed
            // on.
            if (questions_.questionCount() < 2) return false;
            questions_.moveQuestion(key.command == KeyCommand::nextCharacter ? 1 : -1);
            return true;
        case KeyCommand::copyResume:
            if (!cardActions_.copyResume) return false;
            cardActions_.copyResume();
            return true;
        case KeyCommand::copyIdentifier:
            if (!cardActions_.copyID) return false;
            cardActions_.copyID();
            return true;
        case KeyCommand::passThrough:
            if (!item || !item->canPassThroughHere || !cardActions_.passThrough) return false;
            cardActions_.passThrough();
            return true;
        case KeyCommand::diff: {
            if (!item) return false;
            const std::vector<ApprovalFileChange> files = item->fileChanges();
            // One file with a preview is enough, even if the active file has none.
            if (std::none_of(files.begin(), files.end(),
                             [](const auto& file) { return file.preview.has_value(); }))
                return false;
            toggleDiff();
            return true;
        }
        case KeyCommand::nextFile:
            if (!item || item->fileChanges().size() < 2) return false;
            // The step is not limited here: with 2 files and index 1 it asks for index 2.
            selectFile(diff_->activeFileIndex() + 1);
            return true;
        case KeyCommand::denyWithReason:
            if (!item || !item->canDenyWithReason()) return false;
            beginDenyWithReason();
            return true;
        case KeyCommand::alwaysAllow:
            if (!item || !item->offersRule()) return false;
            beginAlwaysAllow();
            return true;
        case KeyCommand::interrupt:
            if (!interrupt_.canInterrupt()) return false;
            interrupt_.prepare();
            return true;
        case KeyCommand::explain:
            // *item is read below without its own check, so footerExplainProvider() has to imply a
            // shown request; canReadScript() carries the same duty for the script reader.
            if (!footerExplainProvider()) return false;
            explanations_->explain(*item, icons_, readerCallbacks());
            return true;
        case KeyCommand::readScript:
            if (!canReadScript()) return false;
            explanations_->openScriptReader(*request_, icons_, readerCallbacks());
            return true;
        case KeyCommand::togglePassthrough:
            // The key counts as used even when passthrough cannot be set, so it does not go on to
            // the host.
            if (card_ && card_->canSetPassthrough && host().setPassthrough)
                host().setPassthrough(card_->session, !card_->isPassthrough);
            return true;
        case KeyCommand::dismiss:
            if (!card_) return false;
            // Circles are dismissed before the card itself, by onDismissCircles if set and
            // otherwise by the host. Circles with neither callback fall through to the card's own
            // dismissal.
            if (card_->circles && (onDismissCircles || host().dismissCircles)) {
                if (onDismissCircles)
                    onDismissCircles();
                else
                    host().dismissCircles(card_->session);
                return true;
            }
            if (!canDismiss()) return false;
            cardActions_.dismiss();
            return true;
        case KeyCommand::menu:
            if (!hasMenu()) return false;
            openMenu();
            return true;
        case KeyCommand::watch:
            if (!canWatch()) return false;
            openWatch();
            return true;
        case KeyCommand::toggle:
            if (!questions_.isAnswering()) return false;
            // Toggle and commit both act on the option under the cursor; the flag is what tells
            // them apart.
            questions_.chooseAtCursor(false);
            return true;
        case KeyCommand::follow:
            if (!canFollow()) return false;
            setFollowing(!isFollowing_);
            return true;
        case KeyCommand::commit:
            // In the log, commit belongs to the row under the cursor, and the log's answer decides
            // whether the key was used.
            if (isFollowViewShown()) return follow_->views().log->openCursorRow();
            if (!questions_.isAnswering()) return false;
            questions_.chooseAtCursor(true);
            return true;
        case KeyCommand::option:
            // Option 0 alone submits the answers; other numbers are passed on.
            if (key.option != 0 || !questions_.isAnswering()) return false;
            questions_.submit();
            return true;
        default:
            return false;
    }
}

// Undoes one layer for each press: a running explanation first, then the expanded diff, then the
// pane. With both open, the third press closes the pane.
void SessionPaneView::closeOrCollapse() {
    if (isReadingExplanation()) {
        explanations_->cancelExplanation(request_->id());
        return;
    }
    if (diff_->isExpanded()) {
        toggleDiff();
        return;
    }
    if (host().close) host().close();
}

}  // namespace glim::app
