/*
 * Turns a command into a label: commandExcerpt shortens it, commandRuns colours the excerpt by the
 * item's risk, and commandLabel sets the result with the full text as tooltip.
 */
#include "Tinyquarter/SessionPane/CommandLabel.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

namespace glim::app {

namespace {

constexpr std::size_t excerptFrom = 9;
constexpr std::size_t excerptLines = 4;
constexpr int commandLines = 10;

}  // namespace

std::string commandExcerpt(const std::string& text, bool isShell) {
    if (!isShell) return text;
    std::vector<std::size_t> breaks;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        breaks.push_back(at);
    // A trailing newline counts as starting one more line.
    const std::size_t lines = breaks.size() + 1;
    if (lines < excerptFrom) return text;
    // Nine lines have eight breaks: the cut falls at the fourth, and the added line says 5 more.
    // The test above makes sure that break exists.
    return text.substr(0, breaks[excerptLines - 1]) + "\n\u2026 " + std::to_string(lines - excerptLines) +
           " more lines";
}

std::vector<TextLabel::Run> commandRuns(const std::string& excerpt, const QueueItem& item) {
    const bool destructive = item.risk == OperationRisk::destructive;
    // An empty match would be found at position 0 and give an empty highlighted run.
    if (item.riskFinding && !item.riskFinding->matched.empty()) {
        const std::string& matched = item.riskFinding->matched;
        // The search is in the excerpt, so a match in the lines cut away falls through to the
        // colouring of the whole command.
        if (const std::size_t at = excerpt.find(matched); at != std::string::npos) {
            std::vector<TextLabel::Run> runs;
            if (at > 0) runs.push_back({.text = excerpt.substr(0, at)});
            runs.push_back({.text = matched,
                            .colour = destructive ? &palette::negative() : &palette::caution(),
                            .weight = QFont::DemiBold});
            if (at + matched.size() < excerpt.size())
                runs.push_back({.text = excerpt.substr(at + matched.size())});
            return runs;
        }
    }
    if (destructive) return {{.text = excerpt, .colour = &palette::negative()}};
    return {{.text = excerpt}};
}

TextLabel* commandLabel(const std::string& text, const QueueItem& item, bool isShell, bool asTitle) {
    const std::string excerpt = commandExcerpt(text, isShell);
    TextLabel::Style style{.points = asTitle ? 13.0 : 11.0,
                           .weight = asTitle ? QFont::DemiBold : QFont::Normal,
                           .monospaced = !asTitle,
                           .lines = {.lineCap = commandLines, .wrap = TextLabel::Wrap::character}};
    auto* label = new TextLabel;
    label->setObjectName(QStringLiteral("approval-command"));
    label->setStyle(style);
    // A title is set as plain text and gets no risk colours.
    if (asTitle)
        label->setText(excerpt);
    else
        label->setRuns(commandRuns(excerpt, item));
    label->setToolTipText(text);
    return label;
}

}  // namespace glim::app
