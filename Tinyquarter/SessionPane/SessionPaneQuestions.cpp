/*
 * Keeps the state of answering a request: the active question, the cursor row, the chosen options
 * and the typed text. Moves and choices change that state, tell the host through its optional
 * callbacks and then rebuild the pane. A question's rows run in a fixed order of options, free
 * text if allowed, and submit, and the cursor is an index into that order. Typing uses an editor
 * that outlives rebuilds and is put into the current answer slot by placeAnswerEditor.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/AnswerEditorView/AnswerEditorView.hpp"

#include <QLayout>
#include <QPointer>

#include <algorithm>

namespace glim::app {

namespace {

// The remainder keeps the sign of value in C++, hence the second step: -1 of 4 gives -1, then 3. A
// count of zero would divide by zero, so both callers rule it out first.
int wrapped(int value, int count) { return ((value % count) + count) % count; }

// The result points into the item, so it must not be kept once request_ is replaced.
const InputRequest* inputOf(const std::optional<QueueItem>& item) {
    if (!item || !item->isQuestion()) return nullptr;
    return std::get_if<InputRequest>(&item->request.value);
}

}  // namespace

bool SessionPaneView::isAnsweringQuestion() const { return request_ && request_->canAnswerHere(); }

int SessionPaneView::questionCount() const {
    const InputRequest* input = inputOf(request_);
    return input ? static_cast<int>(input->questions.size()) : 0;
}

const InputRequest::Question* SessionPaneView::currentQuestion() const {
    const InputRequest* input = inputOf(request_);
    if (!input || input->questions.empty()) return nullptr;
    // activeTab_ can be past the end when a request has fewer questions: tab 3 of 2 questions
    // gives index 1. The empty check has to come first, as clamp needs a lower bound no greater
    // than the upper.
    return &input->questions[static_cast<std::size_t>(std::clamp(activeTab_, 0, questionCount() - 1))];
}

int SessionPaneView::rowCount() const {
    const InputRequest::Question* question = currentQuestion();
    if (!question) return 0;
    // The final 1 is the submit row. Three options with free text make 5 rows: 0 to 2 are options,
    // 3 is the text and 4 submits.
    return static_cast<int>(question->options.size()) + (question->allowsFreeText ? 1 : 0) + 1;
}

// An entry that exists but is empty does not count, which happens when the last choice of a
// multiple-choice question is toggled off.
bool SessionPaneView::isAnswered(const InputRequest::Question& question) const {
    const auto chosen = selections_.find(question.id);
    const auto typed = freeText_.find(question.id);
    return (chosen != selections_.end() && !chosen->second.empty()) ||
           (typed != freeText_.end() && !typed->second.empty()) || answered_.contains(question.id);
}

void SessionPaneView::moveQuestion(int delta) {
    const int count = questionCount();
    if (count < 2) return;
    // Has to run before activeTab_ changes, because endTyping files the text under the current
    // question.
    endTyping();
    activeTab_ = wrapped(activeTab_ + delta, count);
    cursor_ = 0;
    rebuildKeepingScroll();
}

void SessionPaneView::moveCursor(int delta) {
    const int rows = rowCount();
    if (rows <= 0) return;
    cursor_ = wrapped(cursor_ + delta, rows);
    rebuildKeepingScroll();
}

void SessionPaneView::chooseAtCursor(bool commit) {
    const InputRequest::Question* question = currentQuestion();
    if (!isAnsweringQuestion() || !question) return;
    const int options = static_cast<int>(question->options.size());
    if (cursor_ < options) {
        const std::string id = question->id;
        // The host gets the option's index, while selections_ stores its label.
        if (host().choose) host().choose(id, cursor_);
        toggleOption(*question, cursor_);
        if (commit) advanceAfterAnswer(id);
        rebuildKeepingScroll();
        return;
    }
    if (cursor_ == options && question->allowsFreeText) {
        beginTyping(std::nullopt);
        return;
    }
    submitAnswers();
}

void SessionPaneView::toggleOption(const InputRequest::Question& question, int index) {
    // Multiple choice adds or removes the label. Single choice replaces the selection and drops
    // typed text, so choosing the same option twice leaves it chosen.
    if (index < 0 || index >= static_cast<int>(question.options.size())) return;
    const std::string& label = question.options[static_cast<std::size_t>(index)].label;
    std::vector<std::string>& chosen = selections_[question.id];
    if (question.allowsMultiple) {
        const auto found = std::find(chosen.begin(), chosen.end(), label);
        if (found == chosen.end()) chosen.push_back(label);
        else chosen.erase(found);
        return;
    }
    chosen = {label};
    freeText_.erase(question.id);
}

void SessionPaneView::advanceAfterAnswer(const std::string& questionID) {
    const InputRequest* input = inputOf(request_);
    if (!input) return;
    // The search starts from the first question, not from the one just answered: after answering
    // the second of three open questions, the first becomes active. With none left open, the tab
    // stays and the cursor goes to its submit row.
    for (std::size_t index = 0; index < input->questions.size(); ++index) {
        const InputRequest::Question& other = input->questions[index];
        if (other.id == questionID || isAnswered(other)) continue;
        activeTab_ = static_cast<int>(index);
        cursor_ = 0;
        return;
    }
    cursor_ = std::max(rowCount() - 1, 0);
}

void SessionPaneView::submitAnswers() {
    cursor_ = std::max(rowCount() - 1, 0);
    if (host().submit) host().submit();
    rebuildKeepingScroll();
}

void SessionPaneView::openFirstUnanswered() {
    // Tab 0 stands when every question is answered.
    activeTab_ = 0;
    cursor_ = 0;
    const InputRequest* input = inputOf(request_);
    if (!input) return;
    for (std::size_t index = 0; index < input->questions.size(); ++index) {
        if (isAnswered(input->questions[index])) continue;
        activeTab_ = static_cast<int>(index);
        return;
    }
}

void SessionPaneView::beginTyping(std::optional<int> caret) {
    const InputRequest::Question* question = currentQuestion();
    if (!question || !question->allowsFreeText || isTyping_) return;
    const auto typed = freeText_.find(question->id);
    const std::string text = typed == freeText_.end() ? std::string() : typed->second;
    discardAnswerEditor();
    answerEditor_ = new AnswerEditorView(AnswerEditorView::Mode::editing, text, this);
    answerEditor_->setObjectName(QStringLiteral("answerEditor"));
    answerEditor_->hide();
    // Without a caret the cursor goes to the end of the text, counted in QString units rather than
    // UTF-8 bytes, so "é" counts as 1 and not 2.
    answerEditor_->setCaret(caret.value_or(static_cast<int>(QString::fromStdString(text).size())));
    QPointer<SessionPaneView> self(this);
    answerEditor_->onCommand = [self](AnswerEditorView::Command command) {
        if (!self) return;
        // moveQuestion ends typing too, but returns early when there is only one question, and the
        // text would then stay unsaved.
        self->endTyping();
        if (command == AnswerEditorView::Command::next) self->moveQuestion(1);
    };
    answerEditor_->onEndEditing = [self] {
        // Moving the editor during a rebuild can cost it the focus, which must not count as the
        // user being done.
        if (self && !self->isRebuilding_) self->endTyping();
    };
    isTyping_ = true;
    cursor_ = static_cast<int>(question->options.size());
    rebuildKeepingScroll();
}

void SessionPaneView::discardAnswerEditor() {
    if (!answerEditor_) return;
    // Cleared before hiding, since losing focus could otherwise report the end of editing from
    // here. The editor may also be the caller, so it is deleted later rather than at once.
    answerEditor_->onEndEditing = nullptr;
    answerEditor_->hide();
    answerEditor_->deleteLater();
    answerEditor_ = nullptr;
}

void SessionPaneView::endTyping() {
    if (!isTyping_) return;
    // The text has to be read before the editor is discarded. Clearing isTyping_ next makes a
    // nested call return at once.
    const std::string text = answerEditor_ ? answerEditor_->answerText() : std::string();
    isTyping_ = false;
    discardAnswerEditor();
    if (const InputRequest::Question* question = currentQuestion()) {
        const std::string trimmed = QString::fromStdString(text).trimmed().toStdString();
        // Text of spaces alone removes the stored answer, and the host is still told, with an
        // empty string.
        if (trimmed.empty()) {
            freeText_.erase(question->id);
        } else {
            freeText_[question->id] = trimmed;
            if (!question->allowsMultiple) selections_.erase(question->id);
        }
        if (host().freeText) host().freeText(question->id, trimmed);
    }
    makeFirstResponder();
    rebuildKeepingScroll();
}

void SessionPaneView::placeAnswerEditor() {
    if (!answerEditor_ || !isTyping_) return;
    // With no slot in this window, the editor waits hidden under the pane and keeps its text until
    // a later call finds one.
    if (!answerSlot_ || answerSlot_->window() != window()) {
        answerEditor_->hide();
        answerEditor_->setParent(this);
        return;
    }
    if (answerEditor_->parentWidget() != answerSlot_) answerSlot_->layout()->addWidget(answerEditor_);
    answerEditor_->show();
    if (isVisible() && !answerEditor_->hasFocus()) answerEditor_->setFocus(Qt::OtherFocusReason);
    answerEditor_->ensureCursorVisible();
}

}  // namespace glim::app
