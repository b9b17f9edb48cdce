/*
 * Builds the widgets of the notice that a session may be repeating itself: the framed pane, the
 * list of latest runs and the footer. The constructor fills the pane from the note and hands the
 * two callbacks to its buttons, while paintEvent draws the frame behind them. The static makers
 * return widgets without a parent, so the caller has to place them in a layout or delete them.
 */
#include "Tinyquarter/SessionPane/CirclesPane.hpp"

#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <variant>

namespace glim::app {

namespace {

// Gives the owner a vertical layout without margins; the owner keeps the layout, so the returned
// pointer is only for adding to it.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// For a failed command or a repeated tool, its name comes first in fixed width, with a space to
// part it from the summary. Any other reason shows the summary alone.
std::vector<TextLabel::Run> headline(const CirclesNote& note) {
    std::vector<TextLabel::Run> runs;
    if (const auto* failed = std::get_if<CirclesNote::Failed>(&note.reason))
        runs.push_back({.text = failed->command + " ", .monospaced = true});
    else if (const auto* repeated = std::get_if<CirclesNote::Repeated>(&note.reason))
        runs.push_back({.text = repeated->tool + " ", .monospaced = true});
    runs.push_back({.text = note.summary()});
    return runs;
}

}  // namespace

CirclesPane::CirclesPane(const CirclesNote& note, const std::optional<PixelImage>& icon,
                         std::function<void()> onShowRuns, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("circlesNotice"));
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // Without an icon the text column starts at the left edge.
    if (icon) {
        auto* image = new PixelImageView;
        image->setImage(icon);
        image->setFixedSize(20, 20);
        top->addWidget(image, 0, Qt::AlignTop);
    }
    // The widgets made here have no parent yet; they get this pane as theirs when their row is
    // added to the body layout.
    auto* text = new QWidget;
    QVBoxLayout* lines = column(text, 3);
    lines->addWidget(new TextLabel("Might be going in circles", {.points = 11, .weight = QFont::DemiBold}));
    auto* said = new TextLabel("", {.points = 11, .lines = {.lineCap = 0}});
    said->setObjectName(QStringLiteral("circlesHeadline"));
    said->setRuns(headline(note));
    lines->addWidget(said);
    lines->addWidget(
        new TextLabel("A guess from its activity, not a state. It's still working.",
                      {.points = 11, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 0}}));
    top->addWidget(text, 1);
    body->addLayout(top);

    // Each button appears only if its callback is set, and with neither there is no button row at
    // all. The callbacks are tested before they are moved into the buttons, since a moved-from
    // function can't be relied on to tell.
    if (onShowRuns || onDismiss) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        const auto add = [&](const char* title, std::function<void()> action) {
            auto* button = new PaneButton(title, PaneButton::Size::regular);
            button->onPress = std::move(action);
            buttons->addWidget(button);
        };
        if (onShowRuns) add("Show the runs  l", std::move(onShowRuns));
        if (onDismiss) add("It's fine  x", std::move(onDismiss));
        // The stretch takes up the spare width, so the buttons keep to the left.
        buttons->addStretch(1);
        body->addLayout(buttons);
    }
}

// Returns the notice first and the runs second. The heading is added even when the note has no
// latest runs, and the rows follow the note's order.
std::vector<QWidget*> CirclesPane::makeNotice(const CirclesNote& note, const std::optional<PixelImage>& icon,
                                              std::function<void()> onShowRuns,
                                              std::function<void()> onDismiss) {
    auto* runs = new QWidget;
    runs->setObjectName(QStringLiteral("circlesLatest"));
    QVBoxLayout* list = column(runs, 6);
    list->addWidget(new TextLabel(
        "LATEST", {.points = 9, .weight = QFont::DemiBold, .colour = &palette::secondaryLabel()}));
    for (const CirclesNote::Run& run : note.latest) list->addWidget(makeRunRow(run.kind, run.operation));
    return {new CirclesPane(note, icon, std::move(onShowRuns), std::move(onDismiss)), runs};
}

QWidget* CirclesPane::makeRunRow(CirclesNote::Run::Kind kind, const std::string& operation) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const bool failed = kind == CirclesNote::Run::Kind::fail;
    auto* tag = new TextLabel(std::string(toString(kind)),
                              {.points = 9,
                               .weight = QFont::Medium,
                               .colour = failed ? &palette::negative() : &palette::secondaryLabel()});
    // One fixed width for the tags lines up the operations from row to row.
    tag->setFixedWidth(26);
    auto* text = new TextLabel(operation, {.points = 11, .monospaced = true});
    // The tooltip holds the whole operation, for when the row is too narrow to show it.
    text->setToolTipText(operation);
    line->addWidget(tag, 0, Qt::AlignTop);
    line->addWidget(text, 1);
    return row;
}

QWidget* CirclesPane::makeFooter(bool dismissible, bool interruptible) {
    std::string sentences;
    if (dismissible) sentences = "It's fine hides this for this session.";
    // The space goes in only after a first sentence. With both flags the text reads "It's fine
    // hides this for this session. z interrupts, as today."; with only interruptible it starts at
    // "z".
    if (interruptible) sentences += (sentences.empty() ? "" : " ") + std::string("z interrupts, as today.");
    // Callers must expect null here.
    if (sentences.empty()) return nullptr;
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("circlesFooter"));
    QVBoxLayout* layout = column(footer, 8);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(1);
    layout->addWidget(rule);
    layout->addWidget(new TextLabel(
        sentences, {.points = 10, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 0}}));
    return footer;
}

void CirclesPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fill and stroke are the same colour at different strengths, 6 and 60 percent, so the text on
    // top stays readable.
    const QColor amber = palette::caution().in(this);
    QColor fill = amber;
    fill.setAlphaF(0.06F);
    QColor stroke = amber;
    stroke.setAlphaF(0.6F);
    QPen pen(stroke, 1);
    // Dash lengths are in pen widths: at width 1, three points drawn and two left open.
    pen.setDashPattern({3, 2});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(fill);
    // The half-point inset keeps the whole stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace glim::app
