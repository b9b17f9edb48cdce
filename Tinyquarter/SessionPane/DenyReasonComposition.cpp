/*
 * Runs the reason editor as a small state machine: begin opens it, send hands a checked reason to
 * the host, and cancel, suspend or a new request closes it. Every rebuild makes a fresh field, so
 * the text, the selection and the wish for focus live in this object and pass from the old field
 * to the new one. The revision number ties a late outcome to the composition that sent it.
 */
#include "Tinyquarter/SessionPane/DenyReasonComposition.hpp"

#include "GlimCore/Rules/DenyReason.hpp"
#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>

#include <QKeyEvent>
#include <QLayout>

namespace glim::app {
namespace {

// Escape in the field leaves the composition instead of clearing the text.
class ReasonField : public QLineEdit {
public:
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Without a handler, Escape falls through to the ordinary line edit.
        if (event->key() == Qt::Key_Escape && onEscape) {
            event->accept();
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// Two absent requests count as the same one; otherwise both the id and the session must match.
bool sameRequest(const std::optional<QueueItem>& a, const std::optional<QueueItem>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->id() == b->id() && a->request.session() == b->request.session();
}

}  // namespace

void DenyReasonComposition::setApproval(const std::optional<QueueItem>& approval) {
    const bool changed = !sameRequest(approval, approval_);
    // Stored even when the request is the same, so later checks and the send use the newest copy
    // while the draft survives.
    approval_ = approval;
    if (!changed) return;
    composing_ = false;
    sending_ = false;
    needsFocus_ = false;
    draft_.clear();
    field_ = nullptr;
    // Makes applySent drop the outcome of a send still under way.
    ++revision_;
}

bool DenyReasonComposition::acceptsReason() const {
    return approval_ && approval_->canDenyWithReason() && onDenyWithReason;
}

bool DenyReasonComposition::begin() {
    if (!acceptsReason()) return false;
    composing_ = true;
    needsFocus_ = true;
    // A draft kept by suspend may be waiting, so the caret goes to its end: 12 characters give
    // start 12, length 0.
    selection_ = {static_cast<int>(draft_.size()), 0};
    ++revision_;
    rebuild();
    return true;
}

void DenyReasonComposition::cancel() {
    composing_ = false;
    sending_ = false;
    draft_.clear();
    // Cleared before the rebuild, or the capture would read the old field's text back into the
    // draft.
    field_ = nullptr;
    needsFocus_ = false;
    ++revision_;
    if (onKeyboardBack) onKeyboardBack();
    rebuild();
}

// Neither rebuilds nor gives the keyboard back; that is left to the caller.
void DenyReasonComposition::suspend() {
    if (!composing_) return;
    if (field_) draft_ = field_->text();
    composing_ = false;
    sending_ = false;
    field_ = nullptr;
    ++revision_;
}

void DenyReasonComposition::send() {
    if (sending_ || !composing_ || !acceptsReason()) return;
    draft_ = field_ ? field_->text() : draft_;
    const std::optional<std::string> reason = DenyReason::validated(draft_.toStdString());
    if (!reason) {
        if (onStatus) onStatus(std::string(DenyReason::requirement), palette::negative());
        return;
    }
    // Set before the host is called, so a second Return is ignored while the first send is
    // pending.
    sending_ = true;
    if (field_ && field_->hasFocus() && onKeyboardBack) onKeyboardBack();
    if (field_) field_->setEnabled(false);
    // Request and revision are copied because the answer may come after either has changed, or
    // after this object is gone.
    const QueueItem item = *approval_;
    const int revision = revision_;
    QPointer<DenyReasonComposition> self(this);
    onDenyWithReason(item, *reason, [self, item, revision](const ResolutionOutcome& outcome) {
        if (self) self->applySent(item, revision, outcome);
    });
}

void DenyReasonComposition::applySent(const QueueItem& item, int revision, const ResolutionOutcome& outcome) {
    // An outcome for an ended composition or another request is dropped whole, without reaching
    // onOutcome.
    if (revision != revision_ || !sameRequest(approval_, item)) return;
    sending_ = false;
    if (resolvedAs<ApprovalResolution::Denied>(outcome)) {
        cancel();
    } else {
        // Any other outcome keeps the composition open: the rebuild carries the text into a new,
        // enabled field that asks for focus.
        needsFocus_ = true;
        rebuild();
    }
    if (onOutcome) onOutcome(outcome);
}

std::vector<QWidget*> DenyReasonComposition::views() {
    if (!composing_) return {};
    auto* title = new TextLabel("Deny, and tell the agent why",
                                {.points = 11.5, .weight = QFont::DemiBold, .colour = &palette::negative()});
    auto* field = new ReasonField;
    field->setObjectName("deny-reason");
    field->setText(draft_);
    field->setPlaceholderText("One instruction for this request\u2026");
    field->setFont(uiFont(11.5));
    field->setAccessibleName("Reason for denying this request");
    field->setEnabled(!sending_);
    QPointer<DenyReasonComposition> self(this);
    field->onEscape = [self] {
        if (self) self->cancel();
    };
    QObject::connect(field, &QLineEdit::returnPressed, this, &DenyReasonComposition::send);
    // A line edit also reports the end of editing when it loses focus, as it may during a
    // teardown. The flag and the identity check keep an outgoing field from overwriting the draft.
    QObject::connect(field, &QLineEdit::editingFinished, this, [this, field] {
        if (!rebuilding_ && field == field_) draft_ = field->text();
    });
    field_ = field;

    const std::string harness = approval_ ? approval_->harness.displayName : "the agent";
    TextLabel* hint =
        noteLabel("Sent to " + harness + " as the denial reason. One line, up to 1,000 characters.");
    TextLabel::Style hintStyle = hint->style();
    hintStyle.points = 10.5;
    hintStyle.lines.lineCap = 0;
    hint->setStyle(hintStyle);
    TextLabel* keys = noteLabel(sending_ ? "Sending denial\u2026"
                                         : keyHintText("\u23ce deny and send \u00b7 esc back to the card"));
    TextLabel::Style keyStyle = keys->style();
    keyStyle.points = 10;
    keys->setStyle(keyStyle);
    return {separatorBox(), title, field, hint, keys};
}

bool DenyReasonComposition::captureBeforeRebuild() {
    // Set ahead of the early return, so restoreAfterRebuild must follow every capture, even one
    // without a field.
    rebuilding_ = true;
    if (!field_) return needsFocus_;
    draft_ = field_->text();
    selection_ = field_->hasSelectedText() ? Selection{static_cast<int>(field_->selectionStart()),
                                                       static_cast<int>(field_->selectionLength())}
                                           : Selection{field_->cursorPosition(), 0};
    return needsFocus_ || field_->hasFocus();
}

void DenyReasonComposition::restoreAfterRebuild(bool refocus) {
    rebuilding_ = false;
    if (!composing_ || sending_ || !refocus || !field_ || !field_->window()) return;
    // A view added to a shown pane is shown only from the event loop, and a hidden one takes no
    // focus, so the pane is laid out and the field shown here.
    if (QLayout* layout = field_->window()->layout()) layout->activate();
    if (field_->parentWidget() && field_->parentWidget()->isVisible()) field_->show();
    field_->setFocus(Qt::OtherFocusReason);
    const int length = static_cast<int>(field_->text().size());
    // The text may be shorter than when the selection was taken: start 8 and length 5 in 10
    // characters become start 8 and length 2.
    const int start = std::min(selection_.start, length);
    const int selected = std::min(selection_.length, length - start);
    if (selected > 0) {
        field_->setSelection(start, selected);
    } else {
        field_->setCursorPosition(start);
    }
    needsFocus_ = false;
}

void DenyReasonComposition::rebuild() {
    if (onRebuild) onRebuild();
}

}  // namespace glim::app
