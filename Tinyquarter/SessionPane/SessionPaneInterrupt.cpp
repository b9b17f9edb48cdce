/*
 * Interrupts a running turn in two steps: prepareInterrupt() asks the host for a target, and
 * confirmInterrupt() sends exactly that target. The state goes from preparing to a held target,
 * then sending, then requested. Both host calls answer through callbacks that remember
 * interruptRevision_, and resetInterrupt() raises it, so answers from before a reset are ignored.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QPointer>

namespace glim::app {

namespace {

// An adapter's error may quote what it was handed; the target's token stays private.
std::string withoutToken(std::string message, const std::string& token) {
    // An empty token matches at every position, so the loop below would insert ellipses without
    // end.
    if (token.empty()) return message;
    for (std::size_t at = message.find(token); at != std::string::npos; at = message.find(token, at))
        message.replace(at, token.size(), "\u2026");
    return message;
}

}  // namespace

bool SessionPaneView::canInterrupt() const {
    // Once an interrupt was accepted, interruptRequested_ blocks another until resetInterrupt()
    // clears it.
    return card_ && card_->canInterrupt && host().prepareInterrupt && host().interrupt && !interruptRequested_;
}

void SessionPaneView::prepareInterrupt() {
    if (!canInterrupt() || isPreparingInterrupt_ || interruptTarget_) return;
    // Set before the host is called, so a host that answers within the call finds the flag and can
    // clear it.
    isPreparingInterrupt_ = true;
    const int revision = interruptRevision_;
    const SessionID session = card_->session;
    showStatus("Checking the running turn\u2026", palette::secondaryLabel());
    rebuildKeepingScroll();
    QPointer<SessionPaneView> self(this);
    host().prepareInterrupt(session, [self, revision, session](PaneActions::InterruptTargetAnswer answer) {
        if (!self || self->interruptRevision_ != revision) return;
        if (const auto* why = std::get_if<std::string>(&answer)) {
            self->isPreparingInterrupt_ = false;
            self->showStatus(*why, palette::negative());
            self->rebuildKeepingScroll();
            return;
        }
        if (!self->card_ || self->card_->session != session) return;
        self->isPreparingInterrupt_ = false;
        const auto& target = std::get<SessionInterruptTarget>(answer);
        // A target for another session is not kept, so it can never be confirmed from this card.
        if (target.session == session) {
            self->interruptTarget_ = target;
            self->showStatus(std::nullopt, palette::secondaryLabel());
        } else {
            self->showStatus("The session changed. Try again.", palette::secondaryLabel());
        }
        self->rebuildKeepingScroll();
    });
}

void SessionPaneView::confirmInterrupt() {
    // The card may have changed since the target was prepared, so session and permission are
    // tested again; isSendingInterrupt_ stops a second send.
    if (!interruptTarget_ || !card_ || card_->session != interruptTarget_->session || !card_->canInterrupt ||
        !host().interrupt || isSendingInterrupt_)
        return;
    isSendingInterrupt_ = true;
    const int revision = interruptRevision_;
    // Copied because the callback clears interruptTarget_, perhaps while the host is still using
    // its argument.
    const SessionInterruptTarget target = *interruptTarget_;
    rebuildKeepingScroll();
    QPointer<SessionPaneView> self(this);
    host().interrupt(target, [self, revision, token = target.token](std::optional<std::string> failure) {
        if (!self || self->interruptRevision_ != revision) return;
        if (failure) {
            // A failure drops the target, so a new try starts with a new check. The token was
            // captured by value and is still there to be removed from the message.
            self->resetInterrupt();
            self->showStatus(withoutToken(*failure, token), palette::negative());
        } else {
            self->isSendingInterrupt_ = false;
            self->interruptTarget_.reset();
            self->interruptRequested_ = true;
            self->showStatus(std::string(SessionInterrupt::acknowledgement), palette::secondaryLabel());
        }
        self->rebuildKeepingScroll();
    });
}

void SessionPaneView::resetInterrupt() {
    ++interruptRevision_;
    interruptTarget_.reset();
    isPreparingInterrupt_ = false;
    isSendingInterrupt_ = false;
    interruptRequested_ = false;
}

}  // namespace glim::app
