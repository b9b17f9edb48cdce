#pragma once

#include "GlimCore/Adapters/SessionInterruptTarget.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/Office/OfficeSessionPane.hpp"
#include "Tinyquarter/Palette/Colour.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

class QWidget;

namespace glim::app {

// Interrupting the shown session's running turn: the host is asked for the turn, the pane waits
// on a confirmation of it, then the host is asked to interrupt it. An answer that comes after a
// reset or for another session changes nothing, and the target's token never reaches the status.
class InterruptFlow : public QObject {
public:
    // The host's `prepareInterrupt` and `interrupt`, read when they are needed.
    explicit InterruptFlow(const PaneActions& host);

    std::function<void()> onRebuild;
    // What the pane's status line says; none empties it.
    std::function<void(const std::optional<std::string>&, const Colour&)> onStatus;

    // The session the pane shows and whether its card offers an interrupt: another session, or a
    // card that offers none, ends what was underway and the status it left.
    void showSession(const std::optional<SessionID>& session, bool interruptible);

    bool canInterrupt() const;
    void prepare();
    void confirm();
    // Leaves the turn found or still being looked for; refused while the interrupt is sent.
    void cancel();
    void reset();
    // While a turn is looked for, confirmed or sent every key stays here: esc cancels, ⏎ confirms.
    bool handleKey(const Key& key);

    const std::optional<SessionInterruptTarget>& target() const { return target_; }
    bool isPreparing() const { return isPreparing_; }
    bool isSending() const { return isSending_; }
    bool wasRequested() const { return wasRequested_; }

    // The question and its two buttons, in place of the session's actions.
    std::vector<QWidget*> confirmationViews();

private:
    void status(const std::optional<std::string>& text, const Colour& colour);
    void rebuild();

    const PaneActions& host_;
    std::optional<SessionID> session_;
    bool interruptible_ = false;
    std::optional<SessionInterruptTarget> target_;
    int revision_ = 0;
    bool isPreparing_ = false;
    bool isSending_ = false;
    bool wasRequested_ = false;
};

}  // namespace glim::app
