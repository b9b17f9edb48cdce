/*
 * Routes one key through layers that may each claim it, and falls through to takeGeneral() when
 * none does. There each command first tests whether the shown request, card or host callback
 * offers it, then hands the work to the request area, a callback or one of the pane's own actions.
 * A false result means the key was not taken, so a command that is not offered must return false
 * before doing anything. takeMovement(), dismiss() and closeOrCollapse() settle the keys whose
 * target depends on what is open.
 */
#include "Tinyquarter/SessionPane/PaneKeys.hpp"

#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/SessionPane/InterruptFlow.hpp"
#include "Tinyquarter/SessionPane/PaneRequestArea.hpp"
#include "Tinyquarter/Widgets/PaneMenuView.hpp"

#include <algorithm>

namespace glim::app {

namespace {

// One arrow key scrolls by this much: a delta of -1 gives -40 and a delta of 1 gives 40.
constexpr int scrollStep = 40;

}  // namespace

PaneKeys::PaneKeys(Pane pane, Actions actions) : pane_(pane), actions_(std::move(actions)) {}

bool PaneKeys::take(const Key& key) {
    RuleComposition& rule = pane_.requestArea.rule();
    DenyReasonComposition& denyReason = pane_.requestArea.denyReason();
    // An interrupt on its way, a rule being chosen or a reason being typed keep every key.
    if (pane_.interrupt.handleKey(key)) return true;
    // Option values 0 and 1 reach the rule, and 2 and above are swallowed. Commands that are not
    // options go to the rule as well, which is how commit and close get there.
    if (rule.isChoosing()) {
        // Only 1 and 2 choose; other numbers are kept without acting.
        if (key.command != KeyCommand::option || key.option < 2) rule.handleKey(key);
        return true;
    }
    // Keys other than commit and close are swallowed, so that a stray approve or deny command
    // cannot decide the request while its reason is being written.
    if (denyReason.isComposing()) {
        if (key.command == KeyCommand::commit) denyReason.send();
        if (key.command == KeyCommand::close) denyReason.cancel();
        return true;
    }
    // The answer editor keeps the keyboard and its own commands.
    if (pane_.requestArea.questions().isTyping()) return false;
    if (PaneMenuView* menu = actions_.openMenu()) {
        switch (key.command) {
            case KeyCommand::up:
                menu->moveCursor(-1);
                return true;
            case KeyCommand::down:
                menu->moveCursor(1);
                return true;
            case KeyCommand::close:
            case KeyCommand::menu:
                actions_.closeMenu();
                return true;
            case KeyCommand::commit:
                menu->runCurrent();
                return true;
            default:
                // The key is not used up by closing the menu: it goes on to takeGeneral(), so
                // approve pressed over an open menu closes it and then approves if the request
                // allows that.
                actions_.closeMenu();
                break;
        }
    }
    return takeGeneral(key);
}

// An open log comes first, then a question being answered, then the body. The key counts as taken
// even if nothing could move.
bool PaneKeys::takeMovement(int delta) {
    if (FollowLogView* log = actions_.followLog()) {
        // The log scrolls only when its cursor reports that it did not move.
        if (!log->moveCursor(delta)) log->scrollBy(delta * scrollStep);
        return true;
    }
    QuestionForm& questions = pane_.requestArea.questions();
    if (questions.isAnswering())
        questions.moveCursor(delta);
    else
        actions_.scrollBody(delta * scrollStep);
    return true;
}

bool PaneKeys::takeGeneral(const Key& key) {
    const std::optional<QueueItem>& item = pane_.shown.request;
    const std::optional<SessionCard>& card = pane_.shown.card;
    const PaneCardActions& cardActions = pane_.shown.cardActions;
    PaneRequestArea& area = pane_.requestArea;
    QuestionForm& questions = area.questions();
    switch (key.command) {
        case KeyCommand::up:
            return takeMovement(-1);
        case KeyCommand::down:
            return takeMovement(1);
        case KeyCommand::approve:
            // Approving asks for more than denying does: a request can fail allowsOneTapApproval()
            // and still pass canApproveHere(), and then deny works while approve is not taken.
            if (!item || !item->allowsOneTapApproval()) return false;
            area.decide({ApprovalDecision::Approve{}});
            return true;
        case KeyCommand::deny:
            if (!item || !item->canApproveHere()) return false;
            area.decide({ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}});
            return true;
        case KeyCommand::open:
            if (!cardActions.open) return false;
            // With an open callback but no session action the key is still taken, though nothing
            // opens.
            if (pane_.shown.sessionOpenAction) cardActions.open(*pane_.shown.sessionOpenAction);
            return true;
        case KeyCommand::close:
            closeOrCollapse();
            return true;
        case KeyCommand::nextCharacter:
        case KeyCommand::previousCharacter:
            if (questions.questionCount() < 2) return false;
            questions.moveQuestion(key.command == KeyCommand::nextCharacter ? 1 : -1);
            return true;
        case KeyCommand::copyResume:
            if (!cardActions.copyResume) return false;
            cardActions.copyResume();
            return true;
        case KeyCommand::copyIdentifier:
            if (!cardActions.copyID) return false;
            cardActions.copyID();
            return true;
        case KeyCommand::passThrough:
            if (!item || !item->canPassThroughHere || !cardActions.passThrough) return false;
            cardActions.passThrough();
            return true;
        case KeyCommand::diff: {
            if (!item) return false;
            // The full diff needs at least one file with a preview; a request whose files have
            // none leaves the key untaken.
            const std::vector<ApprovalFileChange> files = item->fileChanges();
            if (std::none_of(files.begin(), files.end(),
                             [](const auto& file) { return file.preview.has_value(); }))
                return false;
            area.toggleDiff();
            return true;
        }
        case KeyCommand::nextFile:
            if (!item || item->fileChanges().size() < 2) return false;
            // On the last file this index equals the number of files. It is passed on unchecked,
            // and selectFile() rebuilds only if the diff accepts it.
            area.selectFile(area.diff().activeFileIndex() + 1);
            return true;
        case KeyCommand::denyWithReason:
            if (!item || !item->canDenyWithReason()) return false;
            area.beginDenyWithReason();
            return true;
        case KeyCommand::alwaysAllow:
            if (!item || !item->offersRule()) return false;
            area.beginAlwaysAllow();
            return true;
        case KeyCommand::interrupt:
            if (!pane_.interrupt.canInterrupt()) return false;
            pane_.interrupt.prepare();
            return true;
        case KeyCommand::explain:
            // The footer's Explain button hangs on this same test, as the script button does on
            // canReadScript(), so a key and its button appear and vanish together.
            if (!area.footerExplainProvider()) return false;
            area.openScript(true);
            return true;
        case KeyCommand::readScript:
            if (!area.canReadScript()) return false;
            area.openScript(false);
            return true;
        case KeyCommand::togglePassthrough:
            // The key is taken even where the card or the host offers no passthrough.
            if (card && card->canSetPassthrough && pane_.shown.host.setPassthrough)
                pane_.shown.host.setPassthrough(card->session, !card->isPassthrough);
            return true;
        case KeyCommand::dismiss:
            return dismiss();
        case KeyCommand::menu:
            return actions_.showMenu();
        case KeyCommand::watch:
            return actions_.watch();
        case KeyCommand::toggle:
            if (!questions.isAnswering()) return false;
            questions.chooseAtCursor(false);
            return true;
        case KeyCommand::follow:
            return actions_.toggleFollowing();
        case KeyCommand::commit:
            // While the log is open it alone answers commit, and a false from it does not fall
            // through to the question.
            if (FollowLogView* log = actions_.followLog()) return log->openCursorRow();
            if (!questions.isAnswering()) return false;
            questions.chooseAtCursor(true);
            return true;
        case KeyCommand::option:
            if (key.option != 0 || !questions.isAnswering()) return false;
            questions.submit();
            return true;
        default:
            return false;
    }
}

// A circles notice goes before the card: one press clears the notice and returns, so the card
// itself needs another press once the notice is gone. With no callback for the notice the key
// falls through to dismissing the card.
bool PaneKeys::dismiss() {
    const std::optional<SessionCard>& card = pane_.shown.card;
    if (!card) return false;
    if (card->circles && (pane_.onDismissCircles || pane_.shown.host.dismissCircles)) {
        if (pane_.onDismissCircles)
            pane_.onDismissCircles();
        else
            pane_.shown.host.dismissCircles(card->session);
        return true;
    }
    if (!card->dismissable || !pane_.shown.cardActions.dismiss) return false;
    pane_.shown.cardActions.dismiss();
    return true;
}

// Each press undoes one layer: it stops a running explanation, else folds an expanded diff, else
// closes the pane if the host can.
void PaneKeys::closeOrCollapse() {
    PaneRequestArea& area = pane_.requestArea;
    if (area.isReadingExplanation()) {
        area.stopReading();
        return;
    }
    if (area.diff().isExpanded()) {
        area.toggleDiff();
        return;
    }
    if (pane_.shown.host.close) pane_.shown.host.close();
}

}  // namespace glim::app
