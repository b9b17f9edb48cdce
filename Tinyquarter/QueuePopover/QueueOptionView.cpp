/*
 * Draws one option as a bold number beside its label and an optional quieter detail, and reports
 * mouse presses through `onClick`. Whether it can be answered is fixed at construction, and
 * decides both the number's colour and whether the mouse reaches it.
 */
#include "Tinyquarter/QueuePopover/QueueOptionView.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace glim::app {

QueueOptionView::QueueOptionView(int number, const std::string& label, const std::string& detail,
                                 bool answerable, QWidget* parent)
    : QWidget(parent), answerable_(answerable) {
    setObjectName(QStringLiteral("queue-option"));
    // A click on an option leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    if (!answerable) setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* numberLabel =
        new TextLabel(std::to_string(number),
                      {.points = 11,
                       .weight = QFont::Bold,
                       .monospaced = true,
                       .colour = answerable ? &palette::caution() : &palette::tertiaryLabel()},
                      this);
    // A fixed column lines up the labels of options stacked below each other.
    numberLabel->setFixedWidth(12);
    auto* text = new TextLabel(this);
    text->setObjectName(QStringLiteral("queue-option-text"));
    text->setStyle({.points = 11, .weight = QFont::Medium, .lines = {.lineCap = 2}});
    std::vector<TextLabel::Run> runs{{label}};
    // Label and detail are runs of one text, so they wrap together and share the cap of two lines.
    if (!detail.empty()) runs.push_back({"  " + detail, &palette::secondaryLabel(), QFont::Normal});
    text->setRuns(std::move(runs));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(numberLabel, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    // Read out as a button, for example "answer 2: Yes", with control characters in the label
    // escaped.
    setAccessibleRole(*this, QAccessible::Button);
    setAccessibleName(QString::fromStdString("answer " + std::to_string(number) + ": " +
                                             escapeControlCharacters(label, TabsAndLineFeeds::escape)));
}

void QueueOptionView::mousePressEvent(QMouseEvent* event) {
    // An accepted press does not travel on to the parent, so one click is not handled twice.
    event->accept();
    if (onClick) onClick();
}

}  // namespace glim::app
