/*
 * Fits the bar's line into a width budget by giving space away in a fixed order. The status pill
 * is deducted first, then a hand-off title is chosen, then the calm text is kept or wrapped, and
 * the agents take what remains, one fewer at a time until the row fits. If none fits, the calm
 * text itself can report waits or errors. Unwatched integrations only fill slots left over. Text
 * widths come from the caller's measurer, and nothing is kept between calls.
 */
#include "Tinyquarter/Strip/StripRoster.hpp"

#include <algorithm>
#include <cmath>

namespace glim::app {

namespace {

constexpr double spacing = 4;
constexpr double calmGap = 10;

using AgentItem = StripContent::AgentItem;

// The label is wider once the count has two digits.
double overflowWidth(std::size_t count) {
    return count < 10 ? 20 : 27;
}

// Width held back from the hand-off button for the agents; from two agents on it no longer grows.
double handoffAllowance(std::size_t agents) {
    if (agents == 0) return 52;
    return agents == 1 ? 140 : 224;
}

// The pointer leads into `content` and is valid only as long as that is unchanged; null means the
// session is not waiting.
const ApprovalWaitAge* waitAge(const StripContent& content, const SessionID& session) {
    const auto found = content.waitAges.find(session);
    return found == content.waitAges.end() ? nullptr : &found->second;
}

// The first `shown` agents, the overflow label when some are left out, less the trailing
// spacing; below 0 only when nothing at all is shown.
double rowWidth(std::size_t shown, const std::vector<AgentItem>& agents, const StripContent& content,
                double start, double slot, const StripTextMeasurer& measurer) {
    // `start` is the working summary's width, counted first although its item is added last. With
    // slots of 40, no summary and 3 of 5 agents shown, the row is 3 * 44 + 20 - 4 = 148.
    double width = start;
    for (std::size_t i = 0; i < std::min(shown, agents.size()); ++i) {
        const ApprovalWaitAge* age = waitAge(content, agents[i].session);
        width += age ? std::ceil(measurer.waitAgeWidth(age->label)) + 32 : slot + spacing;
    }
    if (shown < agents.size()) width += overflowWidth(agents.size() - shown);
    return width - spacing;
}

// The result has at least one part, even for empty text, so callers may read the first without a
// check.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string countText(const HandoffIndicator& indicator) {
    return std::to_string(indicator.count) + (indicator.count == 1 ? " handoff" : " handoffs");
}

}  // namespace

double StripRoster::workingSummaryWidth(const StripTextMeasurer& measurer, const std::string& summary) {
    return std::ceil(measurer.summaryWidth(summary)) + 6;
}

std::optional<StripRoster::Handoff> StripRoster::handoffButton(
    const StripTextMeasurer& measurer, const std::optional<HandoffIndicator>& indicator, double budget) {
    if (!indicator) return std::nullopt;
    const std::string summary = indicator->summary();
    // U+2709 and the text-presentation selector U+FE0E: the envelope drawn as a glyph.
    std::string title = "\u2709\uFE0E " + std::to_string(indicator->count);
    // Longest wording first. The envelope title is the last resort and is used without measuring,
    // so a button appears for any indicator.
    for (const std::string& candidate : {summary, countText(*indicator)})
        if (measurer.handoffButtonWidth(candidate) <= budget) {
            title = candidate;
            break;
        }
    return Handoff{title, "View " + summary};
}

StripRoster StripRoster::render(const Inputs& inputs) {
    const StripContent& content = inputs.content;
    const StripTextMeasurer& measurer = inputs.measurer;
    const bool waits = !content.waitAges.empty();
    std::vector<AgentItem> agents;
    for (const AgentItem& agent : content.activeAgents)
        if (!waits || agent.state != GlyphState::working) agents.push_back(agent);

    StripRoster roster;
    // A budget of 300 with a pill of 60 leaves 232; with one agent the hand-off title may then
    // take 232 - 140 = 92.
    const double w1 = inputs.widthBudget - (inputs.statusPillWidth ? *inputs.statusPillWidth + 8 : 0);
    roster.handoff = handoffButton(measurer, inputs.handoff, w1 - handoffAllowance(agents.size()));
    double room = w1 - (roster.handoff ? measurer.handoffButtonWidth(roster.handoff->title) : 0);
    const std::string headline = content.headline();
    roster.calmText = headline;
    roster.calmToolTip = headline;

    const double summary =
        content.workingSummary ? workingSummaryWidth(measurer, *content.workingSummary) : 0;
    const double slot = inputs.hasIconRenderer ? 40 : 18;
    const std::size_t limit = inputs.agentLimit;
    // Measured with as many agents as the limit allows, to see if one line is enough. If not, the
    // text gets two lines and parts after the second are dropped, while the tool tip keeps the
    // full headline.
    if (!waits && measurer.calmWidth(roster.calmText) +
                          std::max(0.0, rowWidth(std::min(limit, agents.size()), agents, content, summary,
                                                 slot, measurer)) +
                          calmGap >
                      room) {
        const std::vector<std::string> parts = split(headline, " · ");
        if (!content.unwatched.empty())
            roster.calmText = parts.front() + "\nNot watching";
        else
            roster.calmText = parts.size() > 1 ? parts[0] + "\n" + parts[1] : parts[0];
    }
    const double gap = roster.calmText.empty() ? 0 : calmGap;
    if (!roster.calmText.empty()) room -= measurer.calmWidth(roster.calmText);

    std::size_t shown = limit;
    // From the agent count upwards `shown` does not change the width, so the loop stops there at
    // once or goes below the count, where the overflow label joins in. An empty row measures -4,
    // and adding that would accept a room 4 smaller than the gap, so the gap is tested alone.
    while (shown > 0) {
        const double width = rowWidth(shown, agents, content, summary, slot, measurer);
        if ((width >= 0 && room < gap + width) || (width < 0 && room < gap))
            --shown;
        else
            break;
    }

    if (shown == 0) {
        const ApprovalWaitAge* firstAge = agents.empty() ? nullptr : waitAge(content, agents.front().session);
        // Waits come before errors. Two waiting with a first label of "5m" read "2 waiting · 5m",
        // and the summary moves to a second line because no items follow.
        if (waits && firstAge != nullptr) {
            roster.calmText = std::to_string(content.waitingCount) + " waiting · " + firstAge->label;
            if (content.workingSummary) roster.calmText += "\n" + *content.workingSummary;
            roster.calmTone = Tone::caution;
            return roster;
        }
        const auto errors =
            static_cast<std::size_t>(std::count_if(agents.begin(), agents.end(), [](const AgentItem& agent) {
                return agent.state == GlyphState::errored;
            }));
        if (errors == 0) return roster;
        const std::string first = std::to_string(errors) + (errors == 1 ? " error" : " errors");
        const auto working =
            static_cast<std::size_t>(std::count_if(agents.begin(), agents.end(), [](const AgentItem& agent) {
                return agent.state == GlyphState::working;
            }));
        const std::string second =
            content.unwatched.empty() ? std::to_string(working) + " working" : "Not watching";
        // One errored and two working agents read "1 error" over "2 working"; the tool tip puts
        // the error count before the headline.
        roster.calmText = first + "\n" + second;
        roster.calmToolTip = first + " · " + headline;
        roster.calmTone = Tone::negative;
        return roster;
    }

    const std::size_t agentsShown = std::min(shown, agents.size());
    const double width = rowWidth(shown, agents, content, summary, slot, measurer);
    // Each further head costs a slot and its spacing. In an empty row with room 84 and no gap, (84
    // + 4) / 44 gives exactly 2.
    const auto spareSlots =
        static_cast<std::size_t>(std::max(0.0, std::trunc((room - gap - width) / (slot + spacing))));
    std::size_t unwatched = 0;
    if (inputs.hasIconRenderer && !waits)
        unwatched = std::min(
            {shown > agents.size() ? shown - agents.size() : 0, spareSlots, content.unwatched.size()});
    if (agents.empty() && unwatched == 0) return roster;

    if (!roster.calmText.empty()) roster.items.emplace_back(Divider{});
    for (std::size_t i = 0; i < agentsShown; ++i) {
        const AgentItem& agent = agents[i];
        // An agent can be listed without a wait age, such as an errored one, and then gets a plain
        // head or glyph even while others wait.
        if (const ApprovalWaitAge* age = waits ? waitAge(content, agent.session) : nullptr)
            roster.items.emplace_back(WaitHead{agent, age->label, age->isEscalated});
        else if (inputs.hasIconRenderer)
            roster.items.emplace_back(Head{agent});
        else
            roster.items.emplace_back(Glyph{agent});
    }
    if (agentsShown < agents.size()) roster.items.emplace_back(Overflow{agents.size() - agentsShown});
    for (std::size_t i = 0; i < unwatched; ++i) roster.items.emplace_back(Unwatched{content.unwatched[i]});
    if (content.workingSummary) roster.items.emplace_back(Summary{*content.workingSummary});
    return roster;
}

}  // namespace glim::app
