#pragma once

#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "Tinyquarter/ExplainController/Explanations.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionPane/DenyReasonComposition.hpp"
#include "Tinyquarter/SessionPane/DiffArea.hpp"
#include "Tinyquarter/SessionPane/PaneShown.hpp"
#include "Tinyquarter/SessionPane/QuestionForm.hpp"
#include "Tinyquarter/SessionPane/RuleComposition.hpp"
#include "Tinyquarter/SessionPane/SessionFactsLine.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

class QWidget;

namespace glim::app {

class AgentIconRenderer;
class PaneButton;

// What a waiting request brings into the session pane: the decision card with the request or
// question area and its footer, and the parts that answer it there (the rule being chosen, the
// reason being typed, the question form, the diff and Explain). The views are built anew on every
// rebuild of the pane; the parts keep their state across them.
class PaneRequestArea : public QObject {
public:
    // `pane` keeps the question editor and the diff box between rebuilds and owns the window the
    // reason and the script reader bring forward; an expanded diff follows `body`'s height.
    PaneRequestArea(PaneShown shown, QWidget& pane, const QWidget& body, AgentIconRenderer* icons);

    // Builds the pane again, keeping its scroll position.
    std::function<void()> onRebuild;
    // The diff changed its face: the pane builds again from the top and takes the keyboard.
    std::function<void()> onRebuildFromTop;
    std::function<void()> onKeyboardBack;
    std::function<void(const std::optional<std::string>&, const Colour&)> onStatus;
    // Whether the session's actions band shows its open button, with the key that opens it.
    std::function<bool()> opensSessionAbove;

    // Explain for the requests shown; none offers nothing of it. Not owned.
    void setExplanations(Explanations* explanations);

    // Another request is coming: the answers typed and the diff's place belong to the old one.
    void leaveRequest();
    // The request now shown, with the answers the queue keeps for it.
    void show(const std::set<std::string>& answered, const ApprovalQueue::Selections& selections,
              const ApprovalQueue::FreeText& freeText);
    // A rebuild tears the bands down: `captureBeforeRebuild` keeps the reason's draft and says
    // whether its field had the keyboard, `holdViews` lifts the kept views out of the bands and
    // `restoreAfterRebuild` places them again.
    bool captureBeforeRebuild();
    void holdViews();
    void restoreAfterRebuild(bool refocusReason);

    // The decision card, the explanation under it and the rule card.
    std::vector<QWidget*> bandViews(const RowsByLabel& rows, const Colour& secondaryText);
    // The buttons, notes and legend under a waiting approval, or the reason being typed.
    std::vector<QWidget*> footerViews();

    void decide(const ApprovalDecision& decision);
    void beginDenyWithReason();
    void beginAlwaysAllow();
    void toggleDiff();
    void selectFile(int index);
    // Explains the shown approval, or opens its script in the reader.
    void openScript(bool explaining);
    // The provider Explain would use for the shown approval; none: the footer offers no Explain.
    std::optional<ExplainProvider> footerExplainProvider() const;
    bool canReadScript() const;
    bool isReadingExplanation() const;
    void stopReading();

    const RuleComposition& rule() const { return rule_; }
    RuleComposition& rule() { return rule_; }
    const DenyReasonComposition& denyReason() const { return denyReason_; }
    DenyReasonComposition& denyReason() { return denyReason_; }
    QuestionForm& questions() { return questions_; }
    const QuestionForm& questions() const { return questions_; }
    DiffArea& diff() { return diff_; }
    const DiffArea& diff() const { return diff_; }

private:
    void wireCompositions();
    std::vector<QWidget*> approvalViews(const QueueItem& item, const ApprovalRequest& request,
                                        const RowsByLabel& rows, const Colour& secondaryText);
    std::vector<QWidget*> questionViews(const QueueItem& item, const InputRequest& request,
                                        const RowsByLabel& rows);
    std::vector<QWidget*> approvalFooterViews(const QueueItem& item);
    PaneButton* passThroughButton();
    PaneButton* openRequestButton();
    Explanations::ReaderCallbacks readerCallbacks();
    // A press handler that acts on the area only while it lives.
    std::function<void()> weakly(std::function<void(PaneRequestArea&)> act);

    PaneShown shown_;
    QWidget& pane_;
    AgentIconRenderer* icons_;
    Explanations* explanations_ = nullptr;
    Explanations::Observation explainObservation_;
    RuleComposition rule_;
    DenyReasonComposition denyReason_;
    QuestionForm questions_;
    DiffArea diff_;
};

}  // namespace glim::app
