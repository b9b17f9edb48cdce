/*
 * Takes an interrupt through three stages: looking for the running turn, waiting for the owner's
 * confirmation, and sending the request. prepare() starts the first, its answer fills target_, and
 * confirm() sends that target. Both host calls answer through callbacks that carry the revision_
 * they started with, and reset() raises that number, which cuts off answers still on their way.
 * The pane hears of changes through onStatus and onRebuild.
 */
#include "Tinyquarter/SessionPane/InterruptFlow.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/PaneButtonRow.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QPointer>

namespace glim::app {

namespace {

// An adapter's error may quote what it was handed; the target's token stays private.
std::string withoutToken(std::string message, const std::string& token) {
    // An empty token would be found at every position, and the loop below would never end.
    if (token.empty()) return message;
    for (std::size_t at = message.find(token); at != std::string::npos; at = message.find(token, at))
        message.replace(at, token.size(), "\u2026");
    return message;
}

}  // namespace

// Only a reference is kept, so the host's actions must outlive this object.
InterruptFlow::InterruptFlow(const PaneActions& host) : host_(host) {}

void InterruptFlow::status(const std::optional<std::string>& text, const Colour& colour) {
    if (onStatus) onStatus(text, colour);
}

void InterruptFlow::rebuild() {
    if (onRebuild) onRebuild();
}

void InterruptFlow::showSession(const std::optional<SessionID>& session, bool interruptible) {
    const bool sessionChanged = session != session_;
    session_ = session;
    interruptible_ = interruptible;
    if (!sessionChanged && interruptible) return;
    // Read before reset(), which clears all four. The status line is emptied only if one of them
    // was set, so a message from elsewhere stays.
    const bool underway = target_ || isPreparing_ || isSending_ || wasRequested_;
    reset();
    if (underway) status(std::nullopt, palette::secondaryLabel());
}

bool InterruptFlow::canInterrupt() const {
    return session_ && interruptible_ && host_.prepareInterrupt && host_.interrupt && !wasRequested_;
}

void InterruptFlow::prepare() {
    if (!canInterrupt() || isPreparing_ || target_) return;
    isPreparing_ = true;
    // If revision_ is 4 here and the owner cancels, reset() makes it 5, and the answer that still
    // carries 4 is dropped.
    const int revision = revision_;
    const SessionID session = *session_;
    status("Checking the running turn\u2026", palette::secondaryLabel());
    rebuild();
    QPointer<InterruptFlow> self(this);
    host_.prepareInterrupt(session, [self, revision, session](PaneActions::InterruptTargetAnswer answer) {
        if (!self || self->revision_ != revision) return;
        if (const auto* why = std::get_if<std::string>(&answer)) {
            self->isPreparing_ = false;
            self->status(*why, palette::negative());
            self->rebuild();
            return;
        }
        if (self->session_ != session) return;
        self->isPreparing_ = false;
        const auto& target = std::get<SessionInterruptTarget>(answer);
        // A turn is offered for confirmation only if it belongs to the session that was asked
        // about.
        if (target.session == session) {
            self->target_ = target;
            self->status(std::nullopt, palette::secondaryLabel());
        } else {
            self->status("The session changed. Try again.", palette::secondaryLabel());
        }
        self->rebuild();
    });
}

void InterruptFlow::confirm() {
    if (!target_ || session_ != target_->session || !interruptible_ || !host_.interrupt || isSending_) return;
    isSending_ = true;
    const int revision = revision_;
    // A copy, since a reply that arrives during the call clears target_. The token is captured
    // too, because a failure must be stripped of it after reset() has dropped the target.
    const SessionInterruptTarget target = *target_;
    rebuild();
    QPointer<InterruptFlow> self(this);
    host_.interrupt(target, [self, revision, token = target.token](std::optional<std::string> failure) {
        if (!self || self->revision_ != revision) return;
        if (failure) {
            self->reset();
            self->status(withoutToken(*failure, token), palette::negative());
        } else {
            self->isSending_ = false;
            self->target_.reset();
            // Keeps canInterrupt() false, so the same turn is not asked for twice, until a reset
            // clears it.
            self->wasRequested_ = true;
            self->status(std::string(SessionInterrupt::acknowledgement), palette::secondaryLabel());
        }
        self->rebuild();
    });
}

void InterruptFlow::cancel() {
    // A request already handed to the host cannot be taken back, so its answer is awaited.
    if (isSending_) return;
    reset();
    status(std::nullopt, palette::secondaryLabel());
    rebuild();
}

void InterruptFlow::reset() {
    ++revision_;
    target_.reset();
    isPreparing_ = false;
    isSending_ = false;
    wasRequested_ = false;
}

bool InterruptFlow::handleKey(const Key& key) {
    if (!target_ && !isPreparing_ && !isSending_) return false;
    if (key.command == KeyCommand::close) cancel();
    // While the turn is still being looked for there is no target, so confirm() returns at once
    // and ⏎ is merely swallowed.
    if (key.command == KeyCommand::commit) confirm();
    return true;
}

std::vector<QWidget*> InterruptFlow::confirmationViews() {
    using Tone = PaneButton::Tone;
    QPointer<InterruptFlow> self(this);
    PaneButton* confirm = paneButton(
        isSending_ ? "Requesting\u2026" : "Interrupt turn  \u23ce", Tone::caution,
        [self] {
            if (self) self->confirm();
        },
        "confirm-interrupt");
    PaneButton* cancel = paneButton(
        "Cancel  esc", Tone::neutral,
        [self] {
            if (self) self->cancel();
        },
        "cancel-interrupt");
    // Both are disabled while sending, matching confirm() and cancel(), which refuse then. The
    // change shows because confirm() asks for a rebuild after setting isSending_.
    confirm->setEnabled(!isSending_);
    cancel->setEnabled(!isSending_);
    return {separatorBox(),
            noteLabel("Interrupt this turn? The session stays open. Work already done remains."),
            buttonRow({confirm, cancel}, true)};
}

}  // namespace glim::app
