/*
 * Runs the choice of an always-allow rule for the approval on show, from begin() through choose()
 * to save() or cancel(). choosing_ and saving_ hold the stage, and views() draws the offered
 * matches from them and from chosen_. Saving ends in a callback that may come late, so revision_
 * is raised whenever a choice starts, is cancelled or loses its approval, and applySaved() drops
 * an answer that carries an older number.
 */
#include "Tinyquarter/SessionPane/RuleComposition.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/SessionPane/QuestionRowView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include "GlimSystem/Url/Url.hpp"

#include <algorithm>

#include <QPointer>

namespace glim::app {

void RuleComposition::setApproval(const std::optional<QueueItem>& approval) {
    const auto request = [](const std::optional<QueueItem>& item) {
        return item ? std::optional<PendingRequest>(item->request) : std::nullopt;
    };
    const auto context = [](const std::optional<QueueItem>& item) {
        return item ? item->ruleContext : std::nullopt;
    };
    // Only the request and the rule context are compared, so the same approval arriving again
    // keeps the choice in progress. There is no rebuild here.
    const bool changed = request(approval) != request(approval_) || context(approval) != context(approval_);
    approval_ = approval;
    if (changed && (choosing_ || saving_)) {
        choosing_ = false;
        saving_ = false;
        ++revision_;
    }
}

// Exact is offered for each approval that has a rule context; the other matches need a command
// that allows a prefix rule.
std::vector<ApprovalRuleMatch> RuleComposition::offeredMatches() const {
    if (!approval_ || !approval_->ruleContext) return {};
    if (!approval_->ruleContext->command.allowsPrefixRule()) return {ApprovalRuleMatch::exact};
    return {allApprovalRuleMatches.begin(), allApprovalRuleMatches.end()};
}

// Returns false and changes nothing when no rule can be made or a save is running. Each start goes
// back to the exact match, whatever was chosen before.
bool RuleComposition::begin() {
    if (!approval_ || !approval_->offersRule() || !onAlwaysAllow || saving_) return false;
    if (onBegin) onBegin();
    choosing_ = true;
    chosen_ = ApprovalRuleMatch::exact;
    ++revision_;
    rebuild();
    return true;
}

void RuleComposition::choose(ApprovalRuleMatch match) {
    if (!choosing_ || saving_) return;
    const std::vector<ApprovalRuleMatch> offered = offeredMatches();
    // A key can ask for a match that has no row, such as prefix when only exact is offered.
    if (std::ranges::find(offered, match) == offered.end()) return;
    chosen_ = match;
    rebuild();
}

void RuleComposition::cancel() {
    if (!choosing_ || saving_) return;
    choosing_ = false;
    ++revision_;
    rebuild();
}

void RuleComposition::save() {
    if (saving_ || !approval_ || !approval_->offersRule() || !onAlwaysAllow) return;
    saving_ = true;
    // The item and revision are copied because approval_ may be replaced before the answer comes.
    // If a save starts at revision 4 and a new approval raises it to 5, the answer still carries 4
    // and is dropped.
    const QueueItem item = *approval_;
    const int revision = revision_;
    rebuild();
    QPointer<RuleComposition> self(this);
    onAlwaysAllow(item, chosen_, [self, item, revision](const ResolutionOutcome& outcome) {
        if (self) self->applySaved(item, revision, outcome);
    });
}

void RuleComposition::applySaved(const QueueItem& item, int revision, const ResolutionOutcome& outcome) {
    if (revision != revision_ || !approval_ || approval_->request != item.request) return;
    saving_ = false;
    // An outcome other than Approved leaves choosing_ set, so the choice stays open and can be
    // saved again. onOutcome hears of both.
    if (resolvedAs<ApprovalResolution::Approved>(outcome)) choosing_ = false;
    rebuild();
    if (onOutcome) onOutcome(outcome);
}

// While choosing, each key counts as handled, even one without an action here, so it does not
// reach the caller's other shortcuts.
bool RuleComposition::handleKey(Key key) {
    if (!choosing_) return false;
    switch (key.command) {
        case KeyCommand::option:
            if (key.option == 0) choose(ApprovalRuleMatch::exact);
            if (key.option == 1) choose(ApprovalRuleMatch::prefix);
            break;
        case KeyCommand::close:
            cancel();
            break;
        case KeyCommand::commit:
            save();
            break;
        default:
            break;
    }
    return true;
}

void RuleComposition::rebuild() {
    if (onRebuild) onRebuild();
}

// Does not look at choosing_, so the caller decides when these rows belong in the pane.
std::vector<QWidget*> RuleComposition::views() {
    if (!approval_ || !approval_->ruleContext) return {};
    const ApprovalRuleContext& context = *approval_->ruleContext;
    std::vector<QWidget*> views{separatorBox(), noteLabel("Always allow here")};
    int number = 1;
    for (const ApprovalRuleMatch match : offeredMatches()) {
        const bool chosen = match == chosen_;
        TextLabel* mark = noteLabel(chosen ? "\u25c9" : "\u25cb");
        mark->setColour(chosen ? palette::caution() : palette::secondaryLabel());
        const char* kind =
            match == ApprovalRuleMatch::exact ? "Exactly this command" : "Any command that starts with";
        TextLabel* label = noteLabel(std::to_string(number++) + "  " + kind);
        label->setColour(chosen ? palette::caution() : palette::label());
        const std::string pattern =
            match == ApprovalRuleMatch::exact ? context.command.text : context.command.prefixCommand();
        auto* patternLabel = new TextLabel(
            pattern,
            {.points = 10.5, .monospaced = true, .colour = &palette::label(), .lines = {.lineCap = 0}});
        QuestionRowView* row = choiceRow(mark, {label, patternLabel}, false);
        row->setCursor(chosen);
        // During a save the rows get no click handler, in line with choose(), which refuses then
        // too.
        if (!saving_) {
            QPointer<RuleComposition> self(this);
            row->onClick = [self, match] {
                if (self) self->choose(match);
            };
        }
        views.push_back(row);
    }
    // A repository that does not convert to a path is shown as it stands.
    views.push_back(factRow({"repo", sys::pathFromFileURL(context.repository).value_or(context.repository),
                             SessionCard::Tone::code}));
    views.push_back(factRow({"harness", approval_->harness.displayName + " only", SessionCard::Tone::plain}));
    views.push_back(noteLabel("Away and Off still decline. Destructive requests and file edits always ask."));
    views.push_back(noteLabel(
        "Prefix matches whole arguments; shell syntax and quoting always ask. Requires Glimagents running."));
    return views;
}

}  // namespace glim::app
