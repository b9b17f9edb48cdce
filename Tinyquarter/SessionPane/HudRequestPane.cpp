/*
 * Draws the selected request with its possible answers, and turns keys and button presses into
 * calls on the host's actions. update() stores what to show, then rebuild() discards the old views
 * and builds new ones from those fields, so a change of state becomes visible only through a
 * rebuild. The buttons go through handleKey() as keys do, which asks an open confirmation first,
 * then the rule choice, then the reason being typed, and last the plain commands. Outcomes of the
 * rule and of the typed reason come back through callbacks set in the constructor and end in the
 * status line.
 */
#include "Tinyquarter/SessionPane/HudRequestPane.hpp"

#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/OutcomeMessage.hpp"
#include "Tinyquarter/QueuePopover/RequestRow.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/Widgets/ApprovalConfirmation.hpp"
#include "Tinyquarter/Widgets/FlowLayout.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// Both id and session must match; two empty items also match, while an empty one against a filled
// one does not. On a match update() keeps the status and an open confirmation, so a refresh does
// not close what the owner is answering.
bool sameRequest(const std::optional<QueueItem>& a, const std::optional<QueueItem>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->id() == b->id() && a->request.session() == b->request.session();
}

PaneButton* button(const char* name, const std::string& title, PaneButton::Tone tone, std::function<void()> press) {
    auto* view = new PaneButton(QString::fromStdString(keyHintText(title)), PaneButton::Size::small);
    view->setObjectName(QString::fromUtf8(name));
    view->setTone(tone);
    view->onPress = std::move(press);
    return view;
}

}  // namespace

HudRequestPane::HudRequestPane(int width, QWidget* parent) : QWidget(parent), width_(width) {
    setObjectName(QStringLiteral("hud-request-pane"));
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(width_);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(6);
    // The callbacks hold a QPointer, which turns null once the pane is destroyed, because a host's
    // reply can arrive after that.
    QPointer<HudRequestPane> self(this);
    const auto rebuildPane = [self] {
        if (self) self->rebuild();
    };
    rule_.onRebuild = rebuildPane;
    denyReason_.onRebuild = rebuildPane;
    // Starting a rule choice suspends the reason field; the other way round, beginDenyWithReason()
    // refuses while a rule is being chosen.
    rule_.onBegin = [self] {
        if (self) self->denyReason_.suspend();
    };
    const auto showOutcome = [self](const ResolutionOutcome& outcome) {
        if (!self) return;
        const OutcomeSentence sentence = resolutionOutcomeMessage(outcome);
        self->showStatus(sentence.text, sentence.colour);
    };
    rule_.onOutcome = showOutcome;
    denyReason_.onOutcome = showOutcome;
    denyReason_.onStatus = [self](const std::string& text, const Colour& colour) {
        if (self) self->showStatus(text, colour);
    };
    // The actions are looked up when the call is made, so the surface can set them after
    // construction.
    rule_.onAlwaysAllow = [self](const QueueItem& item, ApprovalRuleMatch match, OutcomeReply reply) {
        if (self && self->actions.alwaysAllow) self->actions.alwaysAllow(item, match, std::move(reply));
    };
    denyReason_.onDenyWithReason = [self](const QueueItem& item, const std::string& reason, OutcomeReply reply) {
        if (self && self->actions.denyWithReason) self->actions.denyWithReason(item, reason, std::move(reply));
    };
    hide();
}

void HudRequestPane::update(const Shown& shown) {
    // Must run before item_ is overwritten, since it compares the old request with the new: a
    // status or confirmation left by one request must not show under the next.
    if (!sameRequest(shown.item, item_)) {
        status_.clear();
        statusColour_.reset();
        confirmingApproval_ = false;
    }
    item_ = shown.item;
    // The same request can come back changed, so a confirmation also ends once the item no longer
    // allows one.
    if (!item_ || !item_->allowsConfirmedApproval()) confirmingApproval_ = false;
    // Copied, because rebuild() also runs later, from showStatus() and the compositions'
    // callbacks, when the caller's pointer may no longer be valid.
    snapshot_ = shown.snapshot ? std::optional<Snapshot>(*shown.snapshot) : std::nullopt;
    now_ = shown.now;
    openTitle_ = shown.openTitle;
    rule_.setApproval(item_);
    denyReason_.setApproval(item_);
    setVisible(item_.has_value());
    rebuild();
}

bool HudRequestPane::handleKey(Key key) {
    // An open confirmation takes each key but acts on two. Pressing y on a request that needs
    // confirming opens it, a second y does nothing, and ⏎ then approves.
    if (confirmingApproval_) {
        if (key.command == KeyCommand::commit) endConfirmation(true);
        if (key.command == KeyCommand::close) endConfirmation(false);
        return true;
    }
    if (rule_.isChoosing()) return rule_.handleKey(key);
    if (denyReason_.isComposing()) {
        if (key.command == KeyCommand::commit) denyReason_.send();
        if (key.command == KeyCommand::close) denyReason_.cancel();
        return true;
    }
    return takesGeneralKey(key);
}

// False means the request or the host has no use for the command, and the key goes on to the
// surface. The conditions are tested here as well as in buttons(), because a key can arrive with
// no matching button drawn.
bool HudRequestPane::takesGeneralKey(Key key) {
    if (!item_) return false;
    const QueueItem& item = *item_;
    switch (key.command) {
    case KeyCommand::approve:
        // Tested ahead of the one-tap case, so a request that allows a confirmed approval is not
        // decided by a single press.
        if (item.allowsConfirmedApproval()) return beginConfirmingApproval();
        if (!item.allowsOneTapApproval() || !actions.decide) return false;
        actions.decide(item, {ApprovalDecision::Approve{}});
        return true;
    case KeyCommand::deny:
        if (!item.canApproveHere() || !actions.decide) return false;
        actions.decide(item, {ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}});
        return true;
    case KeyCommand::passThrough:
        if (!item.canPassThroughHere || !actions.passThrough) return false;
        actions.passThrough(item);
        return true;
    case KeyCommand::option:
        if (!item.canAnswerHere() || !actions.chooseOption) return false;
        actions.chooseOption(item, key.option);
        return true;
    case KeyCommand::denyWithReason: return beginDenyWithReason();
    case KeyCommand::alwaysAllow: return beginAlwaysAllow();
    case KeyCommand::open:
        if (!actions.open) return false;
        // Without a title nothing is opened, yet the key still counts as taken when the host has
        // set the action.
        if (openTitle_) actions.open();
        return true;
    case KeyCommand::close:
        if (!actions.close) return false;
        actions.close();
        return true;
    default: return false;
    }
}

bool HudRequestPane::beginAlwaysAllow() {
    if (!rule_.begin()) return false;
    // The choice is driven through handleKey(), so the surface needs the keyboard, which the
    // suspended reason field may have held.
    if (actions.returnKeys) actions.returnKeys();
    return true;
}

bool HudRequestPane::beginConfirmingApproval() {
    if (!item_ || !item_->allowsConfirmedApproval() || !actions.approveConfirmed || rule_.isChoosing() ||
        denyReason_.isComposing())
        return false;
    confirmingApproval_ = true;
    rebuild();
    return true;
}

void HudRequestPane::endConfirmation(bool run) {
    // The flag is cleared and the pane redrawn before the host is called, so the pane is already
    // out of the confirmation if that call leads back into it.
    confirmingApproval_ = false;
    rebuild();
    if (run && item_ && actions.approveConfirmed) actions.approveConfirmed(*item_);
}

bool HudRequestPane::beginDenyWithReason() {
    if (rule_.isChoosing()) return false;
    return denyReason_.begin();
}

void HudRequestPane::showStatus(const std::string& text, const Colour& colour) {
    status_ = text;
    statusColour_ = colour;
    rebuild();
}

// Needs item_ to be set, as it is dereferenced without a test; rebuild() calls this only inside
// its own check.
QWidget* HudRequestPane::buttons() {
    const QueueItem& item = *item_;
    auto* flow = new QWidget;
    flow->setObjectName(QStringLiteral("hud-pane-actions"));
    auto* layout = new FlowLayout(flow, 5, 5);
    QPointer<HudRequestPane> self(this);
    // A press sends the same command as the key, so both obey the same conditions. The two approve
    // buttons both send approve, and takesGeneralKey() chooses between deciding at once and asking
    // first.
    const auto onKey = [self](KeyCommand command) {
        return [self, command] {
            if (self) self->handleKey(Key::of(command));
        };
    };
    if (item.risk == OperationRisk::destructive) {
        layout->addWidget(
            new TextLabel("DESTRUCTIVE", {.points = 10, .weight = QFont::Bold, .colour = &palette::negative()}));
    }
    if (item.allowsOneTapApproval())
        layout->addWidget(button("hud-pane-approve", "Approve  y", PaneButton::Tone::approve, onKey(KeyCommand::approve)));
    if (item.allowsConfirmedApproval() && actions.approveConfirmed) {
        layout->addWidget(
            button("hud-pane-approve-confirm", "Approve…  y", PaneButton::Tone::approve, onKey(KeyCommand::approve)));
    }
    if (item.canApproveHere())
        layout->addWidget(button("hud-pane-deny", "Deny  n", PaneButton::Tone::deny, onKey(KeyCommand::deny)));
    if (item.offersRule() && actions.alwaysAllow) {
        layout->addWidget(button("hud-pane-always-allow", "Always allow  a", PaneButton::Tone::neutral,
                                 onKey(KeyCommand::alwaysAllow)));
    }
    if (item.canDenyWithReason() && actions.denyWithReason) {
        layout->addWidget(button("hud-pane-deny-reason", "Deny with reason  r", PaneButton::Tone::neutral,
                                 onKey(KeyCommand::denyWithReason)));
    }
    if (item.canPassThroughHere) {
        layout->addWidget(button("hud-pane-pass-through", "Pass through  p", PaneButton::Tone::neutral,
                                 onKey(KeyCommand::passThrough)));
    }
    if (openTitle_ && actions.open) {
        layout->addWidget(
            button("hud-pane-open", *openTitle_ + "  ⌘⏎", PaneButton::Tone::neutral, onKey(KeyCommand::open)));
    }
    return flow;
}

void HudRequestPane::rebuild() {
    // Called while the old field still exists; the result is kept for restoreAfterRebuild(), once
    // the new views are in place.
    const bool refocus = denyReason_.captureBeforeRebuild();
    while (QLayoutItem* old = stack_->takeAt(0)) {
        // A rebuild can start inside the press of one of these very buttons, so the view is hidden
        // now and destroyed only when control is back in the event loop.
        if (QWidget* view = old->widget()) {
            view->hide();
            view->deleteLater();
        }
        // takeAt() hands over the layout item, which must be deleted here; that does not delete
        // the widget it held.
        delete old;
    }
    if (item_) {
        stack_->addWidget(separatorBox());
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("hud-pane-body"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        QPointer<HudRequestPane> self(this);
        RequestRowActions answers;
        answers.chooseOption = [self](int option) {
            if (self) self->handleKey(Key::answerOption(option));
        };
        addRequestBody(*column, {.item = *item_, .snapshot = snapshot_ ? &*snapshot_ : nullptr, .now = now_}, answers);
        stack_->addWidget(body);
        // A status that is not empty has a colour: showStatus() sets both and update() clears
        // both. The label gets a pointer to the member, so the colour must not be a local copy.
        if (!status_.empty()) {
            auto* status = new TextLabel(
                status_, {.points = 11, .weight = QFont::Medium, .colour = &*statusColour_, .lines = {.lineCap = 3}});
            status->setObjectName(QStringLiteral("hud-pane-status"));
            stack_->addWidget(status);
        }
        if (confirmingApproval_) {
            stack_->addWidget(makeApprovalConfirmation(
                *item_, [self] { if (self) self->handleKey(Key::of(KeyCommand::commit)); },
                [self] { if (self) self->handleKey(Key::of(KeyCommand::close)); }));
        } else if (!rule_.isChoosing() && !denyReason_.isComposing()) {
            // The ordinary buttons give way to a confirmation, a rule choice or a reason being
            // typed, each of which brings its own views.
            stack_->addWidget(buttons());
        }
        if (rule_.isChoosing()) {
            for (QWidget* view : rule_.views()) stack_->addWidget(view);
            TextLabel* keys = noteLabel(
                keyHintText(rule_.isSaving() ? "Saving the rule\u2026" : "1–2 choose · ⏎ save and approve · esc back to the card"));
            keys->setObjectName(QStringLiteral("hud-pane-rule-keys"));
            stack_->addWidget(keys);
        }
        for (QWidget* view : denyReason_.views()) stack_->addWidget(view);
    }
    // Children added to a parent that is already visible are not shown at once by Qt, so they are
    // shown here, before the focus is restored and the host measures the pane.
    for (int index = 0; index < stack_->count(); ++index) {
        if (QWidget* view = stack_->itemAt(index)->widget()) view->show();
    }
    denyReason_.restoreAfterRebuild(refocus);
    // The old field goes with the rebuild, and a field that sends is disabled: unless the new
    // one took the keyboard, the surface takes it back so the keys keep working.
    const bool fieldHasKeys = denyReason_.field() && window()->focusWidget() == denyReason_.field();
    if (!fieldHasKeys && actions.returnKeys) actions.returnKeys();
    // Also runs when no request is shown, so the host can fit its window to the emptied pane.
    if (onRebuilt) onRebuilt();
}

}  // namespace glim::app
