/*
 * Builds the texts and the one-line widget that tell a session's facts: context left, model and
 * last event. The caller makes the label map with rowsByLabel() and passes it on with the same
 * card. sessionFactsLine() prefers the card's own context fields and goes to the map for the rest.
 * What `sheds` removes from the line stays in the tooltip.
 */
#include "Tinyquarter/SessionPane/SessionFactsLine.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/StatusText.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>

#include <optional>

namespace glim::app {

namespace {

std::optional<std::string> valueOf(const RowsByLabel& rows, const std::string& label) {
    const auto found = rows.find(label);
    return found == rows.end() ? std::nullopt : std::optional(found->second.value);
}

}  // namespace

RowsByLabel rowsByLabel(const SessionCard& card) {
    RowsByLabel rows;
    // emplace leaves an existing key alone, so a repeated label keeps its first row; assigning
    // would keep the last.
    for (const SessionCard::Row& row : card.rows) rows.emplace(row.label, row);
    return rows;
}

std::string signalText(const SessionCard::Row& row) {
    // A value of "2m · idle" gives "last event 2m".
    return "last event " + splitStatusText(row.value).first;
}

TextLabel* sectionTitle(const std::string& text, const Colour& quiet) {
    return new TextLabel(text, {.points = 9, .weight = QFont::DemiBold, .colour = &quiet});
}

QWidget* sessionFactsLine(const SessionCard& card, const RowsByLabel& rows,
                          const std::set<std::string>& sheds, const Colour& quiet) {
    std::optional<std::string> context = card.contextLeft;
    // The summary is the second choice and gets a suffix: "40%" reads "40% context". The "context"
    // row is used when the card has neither field.
    if (!context && card.contextSummary) context = *card.contextSummary + " context";
    if (!context) context = valueOf(rows, "context");
    // The model row is kept apart from `model`, so a shed model can still reach the tooltip.
    const std::optional<std::string> modelRow = valueOf(rows, "model");
    const std::optional<std::string> model = sheds.contains("model") ? std::nullopt : modelRow;

    std::vector<TextLabel::Run> runs;
    if (context) runs.push_back({.text = *context});
    if (model) {
        if (context) runs.push_back({.text = " \u00b7 ", .colour = &quiet});
        runs.push_back({.text = *model, .colour = &quiet});
    }
    // A long model takes a second line rather than losing its end: at the pane's width the context,
    // the model and the signal rarely fit one.
    auto* facts = new TextLabel("", {.points = 11, .lines = {.lineCap = 0}});
    facts->setObjectName(QStringLiteral("session-facts-text"));
    facts->setRuns(std::move(runs));

    const auto signal = rows.find("signal");
    // Without a signal row the label is still made, empty and quiet, so the line keeps its two
    // parts.
    auto* signalLabel =
        new TextLabel(signal == rows.end() ? "" : signalText(signal->second),
                      {.points = 11,
                       .colour = signal != rows.end() && signal->second.tone == SessionCard::Tone::warning
                                     ? &palette::caution()
                                     : &quiet,
                       .alignment = Qt::AlignRight});
    signalLabel->setObjectName(QStringLiteral("session-facts-signal"));

    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("session-facts"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(facts, 1);
    // Aligned to the top, the signal stays beside the first line when the model wraps.
    layout->addWidget(signalLabel, 0, Qt::AlignTop);

    std::string tooltip;
    const auto append = [&](const std::optional<std::string>& text) {
        if (text) tooltip += (tooltip.empty() ? "" : "\n") + *text;
    };
    append(context);
    append(modelRow);
    // The tooltip takes the whole signal value, including what signalText() cuts off.
    if (signal != rows.end()) append("last event " + signal->second.value);
    line->setToolTip(plainTextToolTip(tooltip));
    return line;
}

}  // namespace glim::app
