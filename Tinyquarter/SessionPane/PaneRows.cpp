/*
 * Builds the small widgets that the session pane stacks into its cards. Widgets are created here
 * without a parent, so the caller holds them until a layout or another widget takes them over.
 * Notes and legends share one style through noteLabel, while factRow picks colour, typeface and
 * line cap from the row's tone.
 */
#include "Tinyquarter/SessionPane/PaneRows.hpp"

#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/QuestionRowView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QBoxLayout>
#include <QPainter>

namespace glim::app {
namespace {

class SeparatorLine : public QWidget {
public:
    SeparatorLine() {
        setFixedHeight(1);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // The colour is resolved for this widget at each paint rather than stored.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette::separator().in(this)); }
};

}  // namespace

// Returns a reference because factRow hands its address to a label's style. Plain, code and prose
// share the last return, so code and prose differ from plain by typeface or cap, not colour.
const Colour& toneColour(SessionCard::Tone tone) {
    switch (tone) {
        case SessionCard::Tone::quiet:
            return palette::secondaryLabel();
        case SessionCard::Tone::warning:
            return palette::caution();
        case SessionCard::Tone::alert:
            return palette::negative();
        case SessionCard::Tone::plain:
        case SessionCard::Tone::code:
        case SessionCard::Tone::prose:
            break;
    }
    return palette::label();
}

TextLabel* noteLabel(std::string_view text) {
    return new TextLabel(text, {.points = 11, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 2}});
}

QWidget* factRow(const SessionCard::Row& row) {
    auto* fact = new QWidget;
    auto* stack = new QVBoxLayout(fact);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(1);
    stack->addWidget(
        new TextLabel(QString::fromStdString(row.label).toUpper().toStdString(),
                      {.points = 9, .weight = QFont::DemiBold, .colour = &palette::secondaryLabel()}));
    const int cap = row.tone == SessionCard::Tone::code ? 3 : row.tone == SessionCard::Tone::prose ? 4 : 2;
    stack->addWidget(new TextLabel(row.value, {.points = 11,
                                               .monospaced = row.tone == SessionCard::Tone::code,
                                               .colour = &toneColour(row.tone),
                                               .lines = {.lineCap = cap}}));
    return fact;
}

TextLabel* legendLabel(const std::vector<std::string>& parts, double points) {
    std::string text;
    // The dot goes in only once some text exists: "a" and "b" give "a · b", while an empty first
    // part adds no leading dot.
    for (const std::string& part : parts) text += (text.empty() ? "" : " \u00b7 ") + part;
    TextLabel* label = noteLabel(keyHintText(text));
    TextLabel::Style style = label->style();
    style.points = points;
    // Sets back a changed copy of the whole style, so the note's colour and two-line cap stay.
    label->setStyle(style);
    label->setObjectName(QStringLiteral("pane-legend"));
    return label;
}

QHBoxLayout* lineLayout(QWidget* owner, int spacing) {
    // Installs the layout on the owner, which must not have one already, since Qt keeps a widget's
    // first layout.
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* separatorBox() {
    return new SeparatorLine;
}

QuestionRowView* choiceRow(TextLabel* mark, const std::vector<QWidget*>& contents, bool horizontal) {
    auto* inner = new QWidget;
    auto* outer = new QHBoxLayout(inner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    // One width for every mark keeps the contents of stacked rows aligned, whichever mark they
    // carry.
    mark->setFixedWidth(13);
    outer->addWidget(mark, 0, Qt::AlignTop);
    auto* content = new QWidget;
    // The two layouts are siblings, so the casts give the conditional a common type.
    QBoxLayout* stack = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(content))
                                   : static_cast<QBoxLayout*>(new QVBoxLayout(content));
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(horizontal ? 8 : 2);
    for (QWidget* view : contents) {
        if (horizontal) {
            stack->addWidget(view, 0, Qt::AlignVCenter);
        } else {
            stack->addWidget(view);
        }
    }
    // The stretch hands the content all the width left beside the mark.
    outer->addWidget(content, 1);
    return new QuestionRowView(inner, palette::caution());
}

}  // namespace glim::app
