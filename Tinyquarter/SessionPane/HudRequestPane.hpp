#pragma once

#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionPane/DenyReasonComposition.hpp"
#include "Tinyquarter/SessionPane/PaneActions.hpp"
#include "Tinyquarter/SessionPane/RuleComposition.hpp"

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

class QVBoxLayout;

namespace glim::app {

class TextLabel;

// The HUD's pane for the request its list has selected, until the session pane takes its
// place: the request's body, a status line, its buttons and, while composing, the always-allow
// card or the reason field. It is built anew on every update; a draft and its caret survive.
class HudRequestPane : public QWidget {
public:
    // Set by the surface; the pane acts only on the request it shows.
    struct Actions {
        std::function<void(const QueueItem&, const ApprovalDecision&)> decide;
        // A destructive request the owner confirmed.
        std::function<void(const QueueItem&)> approveConfirmed;
        std::function<void(const QueueItem&)> passThrough;
        // Records the option on the first unanswered question and submits when none remains.
        std::function<void(const QueueItem&, int option)> chooseOption;
        AlwaysAllowAction alwaysAllow;
        DenyWithReasonAction denyWithReason;
        std::function<void()> open;
        std::function<void()> close;
        // The reason field let go of the keyboard; the surface takes it back.
        std::function<void()> returnKeys;
    };

    struct Shown {
        std::optional<QueueItem> item;
        const Snapshot* snapshot = nullptr;
        Date now{};
        // The title of the action that opens the request's session; none without a location.
        std::optional<std::string> openTitle;
    };

    explicit HudRequestPane(int width, QWidget* parent = nullptr);

    Actions actions;
    // After every rebuild, so the host can fit its window to the pane.
    std::function<void()> onRebuilt;

    // Hidden while no request is shown.
    void update(const Shown& shown);
    const std::optional<QueueItem>& item() const { return item_; }

    // True when the pane took the key. While a rule is chosen or a reason typed every key is
    // taken; otherwise a key the request has no use for goes on to the surface.
    bool handleKey(Key key);
    bool beginAlwaysAllow();
    bool beginDenyWithReason();
    // Asks before a destructive request runs; false when it needs no confirmation or is busy.
    bool beginConfirmingApproval();
    // The confirmation shows; only ⏎ (run) and esc (back) act until it goes.
    bool isConfirmingApproval() const { return confirmingApproval_; }

    // The status line; an empty text hides it.
    void showStatus(const std::string& text, const Colour& colour);

    const RuleComposition& rule() const { return rule_; }
    const DenyReasonComposition& denyReason() const { return denyReason_; }

private:
    bool takesGeneralKey(Key key);
    void endConfirmation(bool run);
    void rebuild();
    QWidget* buttons();

    int width_;
    QVBoxLayout* stack_;
    RuleComposition rule_;
    DenyReasonComposition denyReason_;
    std::optional<QueueItem> item_;
    bool confirmingApproval_ = false;
    std::optional<Snapshot> snapshot_;
    Date now_{};
    std::optional<std::string> openTitle_;
    std::string status_;
    // The label draws with a pointer to its colour.
    std::optional<Colour> statusColour_;
};

}  // namespace glim::app
