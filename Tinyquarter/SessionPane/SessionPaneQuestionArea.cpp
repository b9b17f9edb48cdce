#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/AnswerEditorView/AnswerEditorView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/PaneButtonRow.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/SessionPane/QuestionRowView.hpp"
#include "Tinyquarter/SessionPane/QuestionTabView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace glim::app {

namespace {

TextLabel* markLabel(const std::string& mark, const Colour& colour) {
    return new TextLabel(mark, {.points = 11, .monospaced = true, .colour = &colour, .alignment = Qt::AlignHCenter});
}

TextLabel* rowTitle(const std::string& text, const Colour& colour = palette::label()) {
    return new TextLabel(text, {.points = 11.5, .weight = QFont::DemiBold, .colour = &colour,
                                .lines = {.lineCap = 0, .wrap = TextLabel::Wrap::word}});
}

QWidget* filler() {
    auto* view = new QWidget;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return view;
}

}  // namespace

int SessionPaneView::unansweredCount(const InputRequest& request) const {
    return static_cast<int>(std::count_if(request.questions.begin(), request.questions.end(),
                                          [this](const InputRequest::Question& question) { return !isAnswered(question); }));
}

std::vector<QWidget*> SessionPaneView::questionAreaViews(const QueueItem& item, const InputRequest& request,
                                                         const RowsByLabel& rows) {
    std::vector<QWidget*> views;
    const bool interactive = item.canAnswerHere();
    if (!interactive) {
        std::string place = card_ ? card_->harnessName : std::string();
        if (const auto answerIn = rows.find("answer in"); answerIn != rows.end()) place = answerIn->second.value;
        if (request.whereToGo && request.whereToGo->surface) place = *request.whereToGo->surface;
        views.push_back(factRow({.label = "Read-only \u00b7 Answer in", .value = place, .tone = SessionCard::Tone::warning}));
        if (requestOpenAction && host().openRequest)
            views.push_back(buttonRow({paneButton(requestOpenAction->title(), PaneButton::Tone::neutral,
                                                  weakly([](SessionPaneView& pane) {
                                                      if (pane.requestOpenAction && pane.host().openRequest)
                                                          pane.host().openRequest(*pane.requestOpenAction);
                                                  })),
                                       filler()},
                                      false));
    }
    if (request.questions.size() >= 2) views.push_back(questionTabs(request));
    const InputRequest::Question* question = currentQuestion();
    if (!question) return views;
    if (request.questions.size() == 1 && question->header && !question->header->empty())
        views.push_back(new TextLabel(QString::fromStdString(*question->header).toUpper().toStdString(),
                                      {.points = 10, .weight = QFont::Medium, .colour = &palette::tertiaryLabel()}));
    auto* prompt = new TextLabel(question->prompt, {.points = 12.5, .lines = {.lineCap = 0, .wrap = TextLabel::Wrap::word}});
    prompt->setObjectName(QStringLiteral("question-prompt"));
    views.push_back(prompt);
    for (std::size_t index = 0; index < question->options.size(); ++index)
        views.push_back(optionRow(*question, static_cast<int>(index), interactive));
    if (!interactive) return views;
    if (question->allowsFreeText) views.push_back(otherRow(*question));
    views.push_back(submitRow(request));
    views.push_back(questionLegend(request));
    return views;
}

QWidget* SessionPaneView::questionTabs(const InputRequest& request) {
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("question-tabs"));
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (std::size_t index = 0; index < request.questions.size(); ++index) {
        const InputRequest::Question& question = request.questions[index];
        const bool answered = isAnswered(question);
        std::string title = question.header && !question.header->empty() ? *question.header
                                                                          : "Question " + std::to_string(index + 1);
        if (answered) title += " \u2713";
        auto* tab = new QuestionTabView(title, static_cast<int>(index) == activeTab_, answered, palette::caution());
        tab->onClick = weakly([index](SessionPaneView& pane) {
            pane.endTyping();
            pane.activeTab_ = static_cast<int>(index);
            pane.cursor_ = 0;
            pane.rebuildKeepingScroll();
        });
        layout->addWidget(tab, 0, Qt::AlignTop);
    }
    layout->addWidget(filler());
    return strip;
}

QWidget* SessionPaneView::optionRow(const InputRequest::Question& question, int index, bool interactive) {
    const InputRequest::Option& option = question.options[static_cast<std::size_t>(index)];
    const auto chosen = selections_.find(question.id);
    const bool selected = chosen != selections_.end() &&
                          std::find(chosen->second.begin(), chosen->second.end(), option.label) != chosen->second.end();
    std::string mark = "\u00b7";
    if (interactive) mark = question.allowsMultiple ? (selected ? "\u2611" : "\u2610") : (selected ? "\u25c9" : "\u25cb");
    const Colour& markColour =
        selected ? palette::positive() : interactive ? palette::secondaryLabel() : palette::tertiaryLabel();
    std::vector<QWidget*> contents{rowTitle(option.label)};
    if (option.detail && !option.detail->empty())
        contents.push_back(new TextLabel(*option.detail, {.points = 11, .colour = &palette::secondaryLabel(),
                                                          .lines = {.lineCap = 0, .wrap = TextLabel::Wrap::word}}));
    QuestionRowView* row = choiceRow(markLabel(mark, markColour), contents, false);
    row->setObjectName(QString::fromStdString("question-option:" + std::to_string(index)));
    if (!interactive) return row;
    row->setCursor(!isTyping_ && cursor_ == index);
    row->onClick = weakly([index](SessionPaneView& pane) {
        pane.endTyping();
        pane.cursor_ = index;
        pane.chooseAtCursor(false);
    });
    return row;
}

QWidget* SessionPaneView::otherRow(const InputRequest::Question& question) {
    const auto typed = freeText_.find(question.id);
    const std::string text = typed == freeText_.end() ? std::string() : typed->second;
    std::string mark = "\u25c8";
    if (!isTyping_)
        mark = question.allowsMultiple ? (text.empty() ? "\u2610" : "\u2611") : (text.empty() ? "\u25cb" : "\u25c9");
    const int optionCount = static_cast<int>(question.options.size());
    std::vector<QWidget*> contents{rowTitle("Other")};
    if (isTyping_) {
        auto* slot = new QWidget;
        slot->setObjectName(QStringLiteral("answer-slot"));
        auto* layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        answerSlot_ = slot;
        contents.push_back(slot);
    } else if (!text.empty()) {
        auto* display = new AnswerEditorView(AnswerEditorView::Mode::display, text);
        display->setObjectName(QStringLiteral("answer-display"));
        QPointer<SessionPaneView> self(this);
        display->onActivate = [self, optionCount](int position) {
            if (!self || self->isTyping_) return;
            self->cursor_ = optionCount;
            self->beginTyping(position);
        };
        contents.push_back(display);
    }
    const Colour& markColour = text.empty() ? palette::secondaryLabel() : palette::positive();
    QuestionRowView* row = choiceRow(markLabel(mark, markColour), contents, false);
    row->setObjectName(QStringLiteral("question-other"));
    row->setCursor(!isTyping_ && cursor_ == optionCount);
    row->onClick = weakly([optionCount](SessionPaneView& pane) {
        pane.cursor_ = optionCount;
        if (!pane.isTyping_) pane.beginTyping(std::nullopt);
    });
    return row;
}

QWidget* SessionPaneView::submitRow(const InputRequest& request) {
    const int total = static_cast<int>(request.questions.size());
    const int unanswered = unansweredCount(request);
    const bool done = unanswered == 0;
    TextLabel* mark = new TextLabel("1", {.points = 11, .weight = QFont::DemiBold,
                                          .colour = done ? &palette::positive() : &palette::tertiaryLabel(),
                                          .alignment = Qt::AlignHCenter});
    TextLabel* label = rowTitle(total == 1 ? "Submit answer" : "Submit answers",
                                done ? palette::positive() : palette::secondaryLabel());
    QuestionRowView* row = nullptr;
    if (!done && total >= 2) {
        auto* count = new TextLabel(std::to_string(total - unanswered) + " of " + std::to_string(total) + " answered",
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
    if (done) row->onClick = weakly([](SessionPaneView& pane) { pane.submitAnswers(); });
    return row;
}

QWidget* SessionPaneView::questionLegend(const InputRequest& request) {
    std::string text = "esc close";
    if (isTyping_) text = "\u23ce save \u00b7 \u21e7\u23ce new line \u00b7 esc leave field";
    else if (request.questions.size() >= 2) text = "\u21e5 next question \u00b7 esc close";
    auto* legend = new TextLabel(text, {.points = 10, .colour = &palette::tertiaryLabel()});
    legend->setObjectName(QStringLiteral("question-legend"));
    return legend;
}

}  // namespace glim::app
