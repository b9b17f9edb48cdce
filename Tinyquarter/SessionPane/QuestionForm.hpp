#pragma once

#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Queue/QueueItem.hpp"
#include "Tinyquarter/Office/OfficeSessionPane.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

class QWidget;

namespace glim::app {

class AnswerEditorView;

// The form that answers a waiting question: a tab per question, its options under a cursor, an
// "Other" answer typed in place, the submit row and the keys' legend, with the answers chosen so
// far. The answer editor is made once per typing and moved into each rebuild's "Other" slot, so
// its text, caret and undo survive the pane's rebuilds.
class QuestionForm : public QObject {
public:
    // The answers go to `host`; `keeper` holds the editor while a rebuild empties the bands.
    QuestionForm(const PaneActions& host, QWidget& keeper);

    std::function<void()> onRebuild;
    // Typing ended: the keyboard goes back to the pane.
    std::function<void()> onKeyboardBack;

    // The request the pane shows, with the answers the queue keeps for it.
    void show(const std::optional<QueueItem>& request, const std::set<std::string>& answered,
              const ApprovalQueue::Selections& selections, const ApprovalQueue::FreeText& freeText);
    // Ends typing without handing the text over: it was typed for a request that went.
    void dropTyping();
    void openFirstUnanswered();

    // Whether the shown request is a question answered here.
    bool isAnswering() const { return isAnswering_; }
    int questionCount() const;
    const InputRequest::Question* currentQuestion() const;
    // The options, "Other" where free text is allowed, and the submit row.
    int rowCount() const;
    int activeTab() const { return activeTab_; }
    int cursor() const { return cursor_; }
    bool isTyping() const { return isTyping_; }
    const ApprovalQueue::Selections& selections() const { return selections_; }
    // The questions the host passed in as answered.
    const std::set<std::string>& answered() const { return answered_; }

    void moveQuestion(int delta);
    void moveCursor(int delta);
    // Chooses the cursor's option, starts typing on "Other", or submits; `commit` moves on to the
    // next unanswered question.
    void chooseAtCursor(bool commit);
    void submit();

    // The tabs, the current question with its rows and the legend; only the question and its
    // options where it is answered elsewhere.
    std::vector<QWidget*> views();
    // A rebuild tears down the views the editor sits in: `holdEditor` before it, `placeEditor`
    // after it; the editor's end of editing in between is not the user's.
    void holdEditor();
    void placeEditor();

private:
    bool isAnswered(const InputRequest::Question& question) const;
    int unansweredCount() const;
    void toggleOption(const InputRequest::Question& question, int index);
    void advanceAfterAnswer(const std::string& question);
    void beginTyping(std::optional<int> caret);
    // Ends typing and hands the trimmed text to the host.
    void endTyping();
    // Lets the editor go, deleted later and no longer ending the typing: its own key press, still
    // running, may be what ended it.
    void discardEditor();
    void rebuild();
    QWidget* tabs();
    QWidget* optionRow(const InputRequest::Question& question, int index);
    QWidget* otherRow(const InputRequest::Question& question);
    QWidget* submitRow();
    QWidget* legend();

    const PaneActions& host_;
    QWidget& keeper_;
    std::optional<InputRequest> input_;
    bool isAnswering_ = false;
    std::set<std::string> answered_;
    ApprovalQueue::Selections selections_;
    ApprovalQueue::FreeText freeText_;
    int activeTab_ = 0;
    int cursor_ = 0;
    bool isTyping_ = false;
    bool isRebuilding_ = false;
    // Kept across rebuilds while typing.
    AnswerEditorView* editor_ = nullptr;
    QPointer<QWidget> slot_;
};

}  // namespace glim::app
