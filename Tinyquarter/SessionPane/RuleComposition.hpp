#pragma once

#include "GlimCore/Queue/QueueItem.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/SessionPane/PaneActions.hpp"

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QWidget>

namespace glim::app {

// Turning a waiting approval into an always-allow rule that also approves it: the state of
// the choice, its card of rule kinds, the keys while choosing and the save through the host.
// The pane rebuilds its views from scratch whenever `onRebuild` asks.
class RuleComposition : public QObject {
public:
    AlwaysAllowAction onAlwaysAllow;
    std::function<void()> onRebuild;
    std::function<void(const ResolutionOutcome&)> onOutcome;
    // Called as choosing begins, so the pane can end a reason being typed.
    std::function<void()> onBegin;

    // The request the pane shows; a change of request or of its rule context ends the choice.
    void setApproval(const std::optional<QueueItem>& approval);

    bool isChoosing() const { return choosing_; }
    bool isSaving() const { return saving_; }
    ApprovalRuleMatch chosenMatch() const { return chosen_; }
    // The kinds offered for the shown request: exact, and prefix where the core allows one.
    std::vector<ApprovalRuleMatch> offeredMatches() const;

    // Starts choosing when the request offers a rule and the host can save one.
    bool begin();
    void choose(ApprovalRuleMatch match);
    void save();
    // Ends choosing without saving; refused while a save is in flight.
    void cancel();
    // The keys while choosing: 1 and 2 choose, esc leaves, ⏎ saves, nothing else acts.
    // False when not choosing, so the key goes on.
    bool handleKey(Key key);

    // The rule card, built anew: nothing without a request that has a rule context.
    std::vector<QWidget*> views();

private:
    void rebuild();
    void applySaved(const QueueItem& item, int revision, const ResolutionOutcome& outcome);

    std::optional<QueueItem> approval_;
    bool choosing_ = false;
    bool saving_ = false;
    ApprovalRuleMatch chosen_ = ApprovalRuleMatch::exact;
    int revision_ = 0;
};

}  // namespace glim::app
