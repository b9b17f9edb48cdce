/*
 * Builds the widget row of one activity: a symbol, a column of text lines and a status, held in a
 * one-row grid. makeActivityRow picks the texts that the activity's kind shows and sends them
 * through makeActivityLabel, which settles wrapping, line cap and shortening; statusOf turns the
 * outcome and the age at `now` into words and a colour. The symbol and the labels let the mouse
 * through, so a press on them reaches the row and its onClick.
 */
#include "Tinyquarter/Activity/ActivityRow.hpp"

#include "Tinyquarter/Activity/LogLineView.hpp"
#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/ActivityText/FirstLine.hpp"
#include "Tinyquarter/ActivityText/ShortenedTitle.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"
#include "Tinyquarter/Widgets/PixelSymbol.hpp"

#include <QGridLayout>
#include <QVBoxLayout>

namespace glim::app {
namespace {

using Activity = SessionCard::Activity;

struct Status {
    std::string text;
    const Colour* colour;
};

// The order of the checks decides: a live activity is reported before its time or outcome is
// looked at. A failed one whose elapsed text is "3m" reads "✗ 3m", and just "✗" when it has no
// time.
Status statusOf(const Activity& activity, const Colour& quiet, Date now) {
    if (activity.isLive) return {activity.isWaiting ? "waiting" : "running", &palette::caution()};
    const std::string age = activity.at ? elapsedText(*activity.at, now) : std::string();
    const auto marked = [&](const std::string& mark) { return age.empty() ? mark : mark + " " + age; };
    // Not live and without an outcome: a call still shows its age, the other kinds stay blank.
    if (!activity.outcome) return {activity.kind == Activity::Kind::ran ? age : std::string(), &quiet};
    if (SessionLog::failed(activity)) return {marked("✗"), &palette::negative()};
    if (SessionLog::succeeded(activity)) return {marked("✓"), &palette::positive()};
    return {marked("–"), &quiet};
}

}  // namespace

std::string activitySymbolName(const Activity& activity) {
    if (activity.kind == Activity::Kind::said) return "text.bubble";
    if (activity.kind == Activity::Kind::returned) return "arrow.turn.down.right";
    if (!activity.category) return "chevron.right";
    switch (*activity.category) {
        case glim::Activity::typing:
            return "pencil";
        case glim::Activity::reading:
            return "doc.text.magnifyingglass";
        case glim::Activity::carrying:
            return "arrow.up.arrow.down";
        case glim::Activity::instrumenting:
            return "hammer";
        case glim::Activity::conferring:
            return "person.2";
        case glim::Activity::thinking:
            return "list.bullet";
        // Shares the fallback below with a call that has no category. Without a default label,
        // compilers that check enum switches can report an enumerator added later.
        case glim::Activity::unclassified:
            break;
    }
    return "chevron.right";
}

// `lines` and `truncation` do not count in every state: expanded uses `lines` and cuts at the
// tail, a collapsed call uses `truncation` on one line, and other kinds collapsed use neither.
TextLabel* makeActivityLabel(const std::string& text, double points, bool monospaced, const Colour& colour,
                             int lines, TextLabel::Truncation truncation, bool expanded,
                             const Activity& activity) {
    TextLabel::Style style{.points = points, .monospaced = monospaced, .colour = &colour};
    std::string shown = text;
    if (expanded) {
        style.lines = {
            .lineCap = lines, .wrap = TextLabel::Wrap::character, .truncation = TextLabel::Truncation::tail};
    } else if (activity.kind != Activity::Kind::ran) {
        style.lines = {
            .lineCap = 2, .wrap = TextLabel::Wrap::word, .truncation = TextLabel::Truncation::tail};
    } else {
        shown = shortenedTitle(text);
        style.lines = {.lineCap = 1, .truncation = truncation};
    }
    auto* label = new TextLabel(shown, style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignored drops the text's own width from the layout, so a long line is fitted to the column
    // instead of widening the row.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// The row is returned without a parent, so the caller has to give it one or delete it.
ActivityRowView* makeActivityRow(const Activity& activity, bool expanded, const Colour& quiet,
                                 std::function<void()> onClick, Date now) {
    auto* row = new ActivityRowView;
    row->onClick = std::move(onClick);
    row->setAccessibleName(QString::fromStdString(activity.summary ? *activity.summary : activity.text));
    const std::optional<std::string> failure = SessionLog::failureText(activity);
    const Colour& tint = activity.isLive ? palette::caution() : failure ? palette::negative() : quiet;
    auto* symbol = new PixelSymbolView(activitySymbolName(activity), tint, row);
    symbol->setFixedSize(13, 13);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->setContentsMargins(0, 0, 0, 0);
    using T = TextLabel::Truncation;
    // The first line added becomes item 0, which the height rule after the switch relies on.
    // `maxLines` counts only when expanded: 14 for a said text still means two lines collapsed.
    const auto add = [&](const std::string& text, double points, bool mono, const Colour& colour,
                         int maxLines, T truncation = T::middle, bool alwaysExpanded = false) {
        lines->addWidget(makeActivityLabel(text, points, mono, colour, maxLines, truncation,
                                           expanded || alwaysExpanded, activity));
    };
    switch (activity.kind) {
        case Activity::Kind::said:
            add(activity.text, 11, false, palette::label(), 14);
            break;
        case Activity::Kind::returned:
            add(activity.text, 10, true, palette::tertiaryLabel(), 14);
            break;
        case Activity::Kind::ran:
            if (activity.summary) {
                add(*activity.summary, 11.5, false, palette::label(), 4);
                add(activity.text, 10, true, palette::secondaryLabel(), 12);
            } else {
                add(activity.text, 10.5, true, palette::label(), 12);
            }
            if (expanded && activity.place)
                add("in " + *activity.place, 10.5, false, quiet, 2, T::middle, true);
            // A failure shows in both states: up to six lines of it when expanded, else its first
            // line, which makeActivityLabel also passes through shortenedTitle.
            if (failure)
                add(expanded ? *failure : firstLine(*failure), 10, true, palette::negative(), 6, T::tail);
            if (expanded && activity.echo) add(*activity.echo, 10, true, quiet, 14, T::middle, true);
            break;
    }
    // With the grid's margins of 3 above and below, a row that is not final is at least 34 pixels
    // high.
    if (!activity.isFinal && lines->count() > 0) lines->itemAt(0)->widget()->setMinimumHeight(28);

    const Status status = statusOf(activity, quiet, now);
    auto* statusLabel =
        new TextLabel(status.text, {.points = 10, .colour = status.colour, .alignment = Qt::AlignRight});
    statusLabel->setObjectName(QStringLiteral("activityStatus"));
    statusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    statusLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(4, 3, 4, 3);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    grid->addWidget(symbol, 0, 0, Qt::AlignTop);
    // Adding the column to the installed grid makes the row the parent of its labels, which were
    // created without one.
    grid->addLayout(lines, 0, 1, Qt::AlignTop);
    grid->addWidget(statusLabel, 0, 2, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    symbol->setContentsMargins(0, 0, 0, 0);
    grid->setRowMinimumHeight(0, 13 + 2);
    return row;
}

}  // namespace glim::app
