#include "Tinyquarter/Widgets/ApprovalConfirmation.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FlowLayout.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QVBoxLayout>

namespace glim::app {
namespace {

PaneButton* button(const char* name, const char* title, PaneButton::Tone tone, std::function<void()> press) {
    auto* view = new PaneButton(QString::fromUtf8(title), PaneButton::Size::small);
    view->setObjectName(QString::fromUtf8(name));
    view->setTone(tone);
    view->onPress = std::move(press);
    return view;
}

}  // namespace

std::string approvalConfirmationQuestion(const QueueItem& item) {
    std::string question = "Run `" + item.displayOperation() + "`?";
    // The classifier's reasons read as the rest of a sentence about the command.
    if (item.riskFinding && !item.riskFinding->reason.empty())
        question += " It " + item.riskFinding->reason + ".";
    return question;
}

QWidget* makeApprovalConfirmation(const QueueItem& item, std::function<void()> run,
                                  std::function<void()> back) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("approval-confirmation"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    // A word too long for the line breaks anywhere; a very long command keeps its start and its
    // end, where the risk is named.
    auto* question = new TextLabel(approvalConfirmationQuestion(item),
                                   {.points = 11.5,
                                    .weight = QFont::DemiBold,
                                    .colour = &palette::negative(),
                                    .lines = {.lineCap = 6, .truncation = TextLines::Truncation::middle}});
    question->setObjectName(QStringLiteral("approval-confirmation-question"));
    question->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(question);
    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, 5, 5);
    PaneButton* runButton =
        button("approval-confirmation-run", "Run  ⏎", PaneButton::Tone::approve, std::move(run));
    runButton->answersRequest = true;
    flow->addWidget(runButton);
    flow->addWidget(
        button("approval-confirmation-back", "Back  esc", PaneButton::Tone::neutral, std::move(back)));
    column->addWidget(buttons);
    return box;
}

}  // namespace glim::app
