#pragma once

#include "GlimCore/Queue/QueueItem.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionPane/PaneActions.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QObject>
#include <QPointer>

namespace glim::app {

// Denying a waiting approval with one line for the agent: the reason field and its notes, the
// draft and caret kept across the pane's rebuilds, the check of the reason and its sending
// through the host.
//
// The pane rebuilds its views from scratch: it calls `captureBeforeRebuild` before it tears
// the old views down, adds `views()`, then calls `restoreAfterRebuild` with what the capture
// returned.
class DenyReasonComposition : public QObject {
public:
    struct Selection {
        int start = 0;
        int length = 0;
        bool operator==(const Selection&) const = default;
    };

    DenyWithReasonAction onDenyWithReason;
    std::function<void()> onRebuild;
    // The keyboard goes back to the pane the field belongs to: when the composition ends, and
    // while the reason is sent, since a field that is disabled hands its focus to any neighbour.
    std::function<void()> onKeyboardBack;
    std::function<void(const ResolutionOutcome&)> onOutcome;
    // A refusal the pane shows on its status line.
    std::function<void(const std::string&, const Colour&)> onStatus;

    // The request the pane shows; another request or session ends the composition.
    void setApproval(const std::optional<QueueItem>& approval);

    bool isComposing() const { return composing_; }
    bool isSending() const { return sending_; }
    const QString& draft() const { return draft_; }
    QLineEdit* field() const { return field_; }

    // Starts composing when the request takes a reason here and the host can send one.
    bool begin();
    // Ends the composition and forgets the draft.
    void cancel();
    // Ends it for another composition, keeping the draft for the same request.
    void suspend();
    void send();

    // The separator, title, field, hint and key line, built anew with the draft.
    std::vector<QWidget*> views();
    // Keeps the live field's text and selection; true when the focus should come back to it.
    bool captureBeforeRebuild();
    void restoreAfterRebuild(bool refocus);

private:
    bool acceptsReason() const;
    void rebuild();
    void applySent(const QueueItem& item, int revision, const ResolutionOutcome& outcome);

    std::optional<QueueItem> approval_;
    bool composing_ = false;
    bool sending_ = false;
    bool needsFocus_ = false;
    bool rebuilding_ = false;
    QString draft_;
    Selection selection_{};
    QPointer<QLineEdit> field_;
    int revision_ = 0;
};

}  // namespace glim::app
