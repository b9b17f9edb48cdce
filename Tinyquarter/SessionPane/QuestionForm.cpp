/*
 * Keeps the answers to one input request and builds the widgets that show and edit them. show()
 * loads the request and its answers; keys and clicks then change the local copies, tell the host
 * through its callbacks and ask for a rebuild, for which views() makes fresh widgets from the
 * state. activeTab_ picks the question, and cursor_ is a row index running across its options,
 * Other and submit. The text editor is the one widget that outlives a rebuild, so a rebuild has to
 * run holdEditor(), then views(), then placeEditor().
 */
#include "Tinyquarter/SessionPane/QuestionForm.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/AnswerEditorView.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/SessionPane/QuestionRowView.hpp"
#include "Tinyquarter/SessionPane/QuestionTabView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace glim::app {

namespace {

// Brings a step past either end back into 0 to count - 1. C++ keeps the sign in %, so -1 with 4
// rows stays -1 and becomes 3 once the count is added; the second % is for values that were
// already in range. The count must not be zero.
int wrapped(int value, int count) {
    return ((value % count) + count) % count;
}

TextLabel* markLabel(const std::string& mark, const Colour& colour) {
    return new TextLabel(
        mark, {.points = 11, .monospaced = true, .colour = &colour, .alignment = Qt::AlignHCenter});
}

TextLabel* rowTitle(const std::string& text, const Colour& colour = palette::label()) {
    return new TextLabel(text, {.points = 11.5,
                                .weight = QFont::DemiBold,
                                .colour = &colour,
                                .lines = {.lineCap = 0, .wrap = TextLabel::Wrap::word}});
}

// Takes up the spare width of a row, so what follows it is pushed to the right edge.
QWidget* filler() {
    auto* view = new QWidget;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return view;
}

}  // namespace

// Both are held by reference, so they must outlive the form. The host's functions are looked up at
// each call and may be empty.
QuestionForm::QuestionForm(const PaneActions& host, QWidget& keeper) : host_(host), keeper_(keeper) {}

void QuestionForm::rebuild() {
    if (onRebuild) onRebuild();
}

// Replaces the local answers with the ones passed in, so a choice made here lasts past the next
// call only if the caller passes it back. It leaves activeTab_, cursor_ and any typing alone and
// asks for no rebuild.
void QuestionForm::show(const std::optional<QueueItem>& request, const std::set<std::string>& answered,
                        const ApprovalQueue::Selections& selections,
                        const ApprovalQueue::FreeText& freeText) {
    const InputRequest* input =
        request && request->isQuestion() ? std::get_if<InputRequest>(&request->request.value) : nullptr;
    // The request is copied because the form reads it long after this call. Pointers from
    // currentQuestion() point into this copy and must not be kept across another show().
    input_ = input ? std::optional(*input) : std::nullopt;
    isAnswering_ = request && request->canAnswerHere();
    answered_ = answered;
    selections_ = selections;
    freeText_ = freeText;
}

int QuestionForm::questionCount() const {
    return input_ ? static_cast<int>(input_->questions.size()) : 0;
}

// Clamps the tab, since show() can bring in fewer questions than the last request had: tab 3 with
// 2 questions reads index 1. Null means there is no request or it has no questions.
const InputRequest::Question* QuestionForm::currentQuestion() const {
    if (!input_ || input_->questions.empty()) return nullptr;
    return &input_->questions[static_cast<std::size_t>(std::clamp(activeTab_, 0, questionCount() - 1))];
}

// Rows are numbered in display order. With 3 options and free text there are 5: 0 to 2 are
// options, 3 is Other and 4 is submit. chooseAtCursor() and the row builders rely on this order.
int QuestionForm::rowCount() const {
    const InputRequest::Question* question = currentQuestion();
    if (!question) return 0;
    return static_cast<int>(question->options.size()) + (question->allowsFreeText ? 1 : 0) + 1;
}

// Unticking the last option leaves an empty list in selections_, so finding the id there is not
// enough. An id in answered_ counts even with nothing chosen or typed here.
bool QuestionForm::isAnswered(const InputRequest::Question& question) const {
    const auto chosen = selections_.find(question.id);
    const auto typed = freeText_.find(question.id);
    return (chosen != selections_.end() && !chosen->second.empty()) ||
           (typed != freeText_.end() && !typed->second.empty()) || answered_.contains(question.id);
}

int QuestionForm::unansweredCount() const {
    if (!input_) return 0;
    return static_cast<int>(
        std::count_if(input_->questions.begin(), input_->questions.end(),
                      [this](const InputRequest::Question& question) { return !isAnswered(question); }));
}

// Typing ends before the tab changes, because endTyping() files the text under the question that
// is current at that moment. With fewer than two questions nothing happens and typing goes on.
void QuestionForm::moveQuestion(int delta) {
    const int count = questionCount();
    if (count < 2) return;
    endTyping();
    activeTab_ = wrapped(activeTab_ + delta, count);
    cursor_ = 0;
    rebuild();
}

// Wraps at both ends, so one step up from the first row lands on submit.
void QuestionForm::moveCursor(int delta) {
    const int rows = rowCount();
    if (rows <= 0) return;
    cursor_ = wrapped(cursor_ + delta, rows);
    rebuild();
}

void QuestionForm::chooseAtCursor(bool commit) {
    const InputRequest::Question* question = currentQuestion();
    if (!isAnswering_ || !question) return;
    const int options = static_cast<int>(question->options.size());
    // The cursor's range decides the action: below the option count it is an option, equal to it
    // is Other if allowed, and anything else is submit. With 2 options and no free text, row 2 is
    // submit.
    if (cursor_ < options) {
        const std::string id = question->id;
        if (host_.choose) host_.choose(id, cursor_);
        // The host gets the index, while the local copy is toggled too, so the rebuild shows the
        // change without waiting for a new show().
        toggleOption(*question, cursor_);
        if (commit) advanceAfterAnswer(id);
        rebuild();
        return;
    }
    if (cursor_ == options && question->allowsFreeText) {
        beginTyping(std::nullopt);
        return;
    }
    submit();
}

// Choices are kept by label. With several allowed, a second press removes the label again; with
// one allowed, pressing the chosen option keeps it.
void QuestionForm::toggleOption(const InputRequest::Question& question, int index) {
    if (index < 0 || index >= static_cast<int>(question.options.size())) return;
    const std::string& label = question.options[static_cast<std::size_t>(index)].label;
    std::vector<std::string>& chosen = selections_[question.id];
    if (question.allowsMultiple) {
        const auto found = std::find(chosen.begin(), chosen.end(), label);
        if (found == chosen.end())
            chosen.push_back(label);
        else
            chosen.erase(found);
        return;
    }
    // A single-choice question holds one answer, so an option replaces both the earlier choice and
    // the typed text. endTyping() does the reverse.
    chosen = {label};
    freeText_.erase(question.id);
}

// Searches from the first question, not from the current one: after the third of three is answered
// with the first still open, it goes back to tab 0. The question just handled is skipped even if
// the toggle left it empty.
void QuestionForm::advanceAfterAnswer(const std::string& questionID) {
    if (!input_) return;
    for (std::size_t index = 0; index < input_->questions.size(); ++index) {
        const InputRequest::Question& other = input_->questions[index];
        if (other.id == questionID || isAnswered(other)) continue;
        activeTab_ = static_cast<int>(index);
        cursor_ = 0;
        return;
    }
    // No other question is open, so the tab stays and the cursor goes to submit, the last row: 2
    // options plus Other make 4 rows, so row 3.
    cursor_ = std::max(rowCount() - 1, 0);
}

// Moves the cursor to submit first, so a click leaves it where the keyboard would have had it. It
// clears no answers itself.
void QuestionForm::submit() {
    cursor_ = std::max(rowCount() - 1, 0);
    if (host_.submit) host_.submit();
    rebuild();
}

// Stays on the first tab when nothing is open. Call it after show(), whose answers it reads; it
// does not ask for a rebuild.
void QuestionForm::openFirstUnanswered() {
    activeTab_ = 0;
    cursor_ = 0;
    if (!input_) return;
    for (std::size_t index = 0; index < input_->questions.size(); ++index) {
        if (isAnswered(input_->questions[index])) continue;
        activeTab_ = static_cast<int>(index);
        return;
    }
}

// Does nothing while typing already runs, so a second call cannot replace the text being typed.
void QuestionForm::beginTyping(std::optional<int> caret) {
    const InputRequest::Question* question = currentQuestion();
    if (!question || !question->allowsFreeText || isTyping_) return;
    const auto typed = freeText_.find(question->id);
    const std::string text = typed == freeText_.end() ? std::string() : typed->second;
    discardEditor();
    editor_ = new AnswerEditorView(AnswerEditorView::Mode::editing, text, &keeper_);
    editor_->setObjectName(QStringLiteral("answerEditor"));
    editor_->hide();
    // Without a given position the caret goes to the end, measured in QString's UTF-16 units and
    // not in the bytes of the std::string.
    editor_->setCaret(caret.value_or(static_cast<int>(QString::fromStdString(text).size())));
    // The editor belongs to the keeper and can outlive the form, so its callbacks hold a guarded
    // pointer.
    QPointer<QuestionForm> self(this);
    editor_->onCommand = [self](AnswerEditorView::Command command) {
        if (!self) return;
        self->endTyping();
        // Typing has already ended here, so the endTyping() inside moveQuestion() returns at once
        // and the text is handed over a single time.
        if (command == AnswerEditorView::Command::next) self->moveQuestion(1);
    };
    editor_->onEndEditing = [self] {
        if (self && !self->isRebuilding_) self->endTyping();
    };
    // Set before the rebuild, because otherRow() makes the slot, and placeEditor() fills it, only
    // while typing.
    isTyping_ = true;
    cursor_ = static_cast<int>(question->options.size());
    rebuild();
}

void QuestionForm::discardEditor() {
    if (!editor_) return;
    // Cleared before hiding, since hiding a focused widget takes its focus away and could report
    // the end of editing once more.
    editor_->onEndEditing = nullptr;
    editor_->hide();
    editor_->deleteLater();
    editor_ = nullptr;
}

// Calls neither onKeyboardBack nor a rebuild, so the caller has to follow up with what it needs.
void QuestionForm::dropTyping() {
    isTyping_ = false;
    discardEditor();
}

void QuestionForm::endTyping() {
    if (!isTyping_) return;
    // The text is read before the editor goes, and the flag falls before any callback runs, so a
    // call that comes back in here returns at once.
    const std::string text = editor_ ? editor_->answerText() : std::string();
    isTyping_ = false;
    discardEditor();
    if (const InputRequest::Question* question = currentQuestion()) {
        const std::string trimmed = QString::fromStdString(text).trimmed().toStdString();
        // Blank text removes the saved answer, and the host hears of it through an empty string.
        if (trimmed.empty()) {
            freeText_.erase(question->id);
        } else {
            freeText_[question->id] = trimmed;
            // On a single-choice question the typed text takes the place of the chosen option; one
            // that allows several keeps both.
            if (!question->allowsMultiple) selections_.erase(question->id);
        }
        if (host_.freeText) host_.freeText(question->id, trimmed);
    }
    if (onKeyboardBack) onKeyboardBack();
    rebuild();
}

// Qt deletes a widget's children with it, so the editor moves to the keeper before its slot is
// torn down. The flag stays set until placeEditor() ends, so focus lost on the way does not end
// the typing.
void QuestionForm::holdEditor() {
    isRebuilding_ = true;
    if (editor_ && editor_->parentWidget() != &keeper_) {
        editor_->hide();
        editor_->setParent(&keeper_);
    }
    slot_ = nullptr;
}

void QuestionForm::placeEditor() {
    if (editor_ && isTyping_) {
        // A widget without a parent is its own window, so equal windows mean the slot has been
        // laid out in the pane. Otherwise the editor waits hidden in the keeper with its text.
        if (slot_ && slot_->window() == keeper_.window()) {
            if (editor_->parentWidget() != slot_) slot_->layout()->addWidget(editor_);
            editor_->show();
            if (keeper_.isVisible() && !editor_->hasFocus()) editor_->setFocus(Qt::OtherFocusReason);
            editor_->ensureCursorVisible();
        } else {
            editor_->hide();
            editor_->setParent(&keeper_);
        }
    }
    isRebuilding_ = false;
}

// Labels and the tab strip are made with no parent, so the caller has to lay them out or delete
// them. Without a request the list is empty.
std::vector<QWidget*> QuestionForm::views() {
    std::vector<QWidget*> views;
    if (!input_) return views;
    if (input_->questions.size() >= 2) views.push_back(tabs());
    const InputRequest::Question* question = currentQuestion();
    if (!question) return views;
    // A single question has no tabs to carry its header, so the header stands above the prompt.
    if (input_->questions.size() == 1 && question->header && !question->header->empty())
        views.push_back(
            new TextLabel(QString::fromStdString(*question->header).toUpper().toStdString(),
                          {.points = 10, .weight = QFont::Medium, .colour = &palette::tertiaryLabel()}));
    auto* prompt = new TextLabel(question->prompt,
                                 {.points = 12.5, .lines = {.lineCap = 0, .wrap = TextLabel::Wrap::word}});
    prompt->setObjectName(QStringLiteral("question-prompt"));
    views.push_back(prompt);
    for (std::size_t index = 0; index < question->options.size(); ++index)
        views.push_back(optionRow(*question, static_cast<int>(index)));
    if (!isAnswering_) return views;
    if (question->allowsFreeText) views.push_back(otherRow(*question));
    views.push_back(submitRow());
    views.push_back(legend());
    return views;
}

QWidget* QuestionForm::tabs() {
    QPointer<QuestionForm> self(this);
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("question-tabs"));
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (std::size_t index = 0; index < input_->questions.size(); ++index) {
        const InputRequest::Question& question = input_->questions[index];
        const bool answered = isAnswered(question);
        // A question without a header is numbered from 1, so index 0 reads "Question 1".
        std::string title = question.header && !question.header->empty()
                                ? *question.header
                                : "Question " + std::to_string(index + 1);
        if (answered) title += " \u2713";
        auto* tab =
            new QuestionTabView(title, static_cast<int>(index) == activeTab_, answered, palette::caution());
        tab->onClick = [self, index] {
            if (!self) return;
            // The same order as in moveQuestion(): the text goes to the old question before
            // activeTab_ changes.
            self->endTyping();
            self->activeTab_ = static_cast<int>(index);
            self->cursor_ = 0;
            self->rebuild();
        };
        layout->addWidget(tab, 0, Qt::AlignTop);
    }
    layout->addWidget(filler());
    return strip;
}

QWidget* QuestionForm::optionRow(const InputRequest::Question& question, int index) {
    const InputRequest::Option& option = question.options[static_cast<std::size_t>(index)];
    const auto chosen = selections_.find(question.id);
    // Matched by label, as toggleOption() stores it, so two options with the same label show as
    // chosen together.
    const bool selected =
        chosen != selections_.end() &&
        std::find(chosen->second.begin(), chosen->second.end(), option.label) != chosen->second.end();
    // The dot stays where the question is answered elsewhere. Otherwise a box means several
    // choices are allowed and a circle means one.
    std::string mark = "\u00b7";
    if (isAnswering_)
        mark = question.allowsMultiple ? (selected ? "\u2611" : "\u2610") : (selected ? "\u25c9" : "\u25cb");
    const Colour& markColour = selected       ? palette::positive()
                               : isAnswering_ ? palette::secondaryLabel()
                                              : palette::tertiaryLabel();
    std::vector<QWidget*> contents{rowTitle(option.label)};
    if (option.detail && !option.detail->empty())
        contents.push_back(
            new TextLabel(*option.detail, {.points = 11,
                                           .colour = &palette::secondaryLabel(),
                                           .lines = {.lineCap = 0, .wrap = TextLabel::Wrap::word}}));
    QuestionRowView* row = choiceRow(markLabel(mark, markColour), contents, false);
    row->setObjectName(QString::fromStdString("question-option:" + std::to_string(index)));
    if (!isAnswering_) return row;
    row->setCursor(!isTyping_ && cursor_ == index);
    QPointer<QuestionForm> self(this);
    row->onClick = [self, index] {
        if (!self) return;
        // Typing ends before the choice. The other way round, endTyping() could erase the option
        // just picked on a single-choice question.
        self->endTyping();
        self->cursor_ = index;
        // Without commit, a click stays on this question and does not jump to the next open one.
        self->chooseAtCursor(false);
    };
    return row;
}

// While typing, this row holds an empty slot for placeEditor() to fill; otherwise saved text, if
// there is some, appears in a display view. The mark's colour follows the saved text, not the text
// being typed.
QWidget* QuestionForm::otherRow(const InputRequest::Question& question) {
    const auto typed = freeText_.find(question.id);
    const std::string text = typed == freeText_.end() ? std::string() : typed->second;
    std::string mark = "\u25c8";
    if (!isTyping_)
        mark = question.allowsMultiple ? (text.empty() ? "\u2610" : "\u2611")
                                       : (text.empty() ? "\u25cb" : "\u25c9");
    const int optionCount = static_cast<int>(question.options.size());
    std::vector<QWidget*> contents{rowTitle("Other")};
    QPointer<QuestionForm> self(this);
    if (isTyping_) {
        auto* slot = new QWidget;
        slot->setObjectName(QStringLiteral("answer-slot"));
        auto* layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        slot_ = slot;
        contents.push_back(slot);
    } else if (!text.empty()) {
        auto* display = new AnswerEditorView(AnswerEditorView::Mode::display, text);
        display->setObjectName(QStringLiteral("answer-display"));
        display->onActivate = [self, optionCount](int position) {
            if (!self || self->isTyping_) return;
            // Other comes right after the options, so the option count is its row index.
            self->cursor_ = optionCount;
            self->beginTyping(position);
        };
        contents.push_back(display);
    }
    const Colour& markColour = text.empty() ? palette::secondaryLabel() : palette::positive();
    QuestionRowView* row = choiceRow(markLabel(mark, markColour), contents, false);
    row->setObjectName(QStringLiteral("question-other"));
    row->setCursor(!isTyping_ && cursor_ == optionCount);
    row->onClick = [self, optionCount] {
        if (!self) return;
        self->cursor_ = optionCount;
        if (!self->isTyping_) self->beginTyping(std::nullopt);
    };
    return row;
}

QWidget* QuestionForm::submitRow() {
    const int total = questionCount();
    const int unanswered = unansweredCount();
    const bool done = unanswered == 0;
    TextLabel* mark = new TextLabel("1", {.points = 11,
                                          .weight = QFont::DemiBold,
                                          .colour = done ? &palette::positive() : &palette::tertiaryLabel(),
                                          .alignment = Qt::AlignHCenter});
    TextLabel* label = rowTitle(total == 1 ? "Submit answer" : "Submit answers",
                                done ? palette::positive() : palette::secondaryLabel());
    QuestionRowView* row = nullptr;
    // The count appears only while something is open among two or more questions: 3 questions with
    // 1 open read "2 of 3 answered".
    if (!done && total >= 2) {
        auto* count =
            new TextLabel(std::to_string(total - unanswered) + " of " + std::to_string(total) + " answered",
                          {.points = 10.5, .colour = &palette::tertiaryLabel()});
        count->setObjectName(QStringLiteral("question-answered-count"));
        count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row = choiceRow(mark, {label, filler(), count}, true);
    } else {
        row = choiceRow(mark, {label}, false);
    }
    row->setObjectName(QStringLiteral("question-submit"));
    row->setBordered(true);
    row->setTone(done ? palette::positive() : palette::separator());
    row->setCursor(!isTyping_ && cursor_ == std::max(rowCount() - 1, 0));
    // The row takes clicks only once no question is open. It is built anew on each rebuild, so it
    // gains the handler after the last answer.
    if (done) {
        QPointer<QuestionForm> self(this);
        row->onClick = [self] {
            if (self) self->submit();
        };
    }
    return row;
}

QWidget* QuestionForm::legend() {
    std::string text = "esc close";
    // Typing is tested first, since its keys take the place of the others even with several
    // questions.
    if (isTyping_)
        text = "\u23ce save \u00b7 \u21e7\u23ce new line \u00b7 esc leave field";
    else if (questionCount() >= 2)
        text = "\u21e5 next question \u00b7 esc close";
    auto* label = new TextLabel(text, {.points = 10, .colour = &palette::tertiaryLabel()});
    label->setObjectName(QStringLiteral("question-legend"));
    return label;
}

}  // namespace glim::app
