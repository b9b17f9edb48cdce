#pragma once

#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/Summary/SessionSummary.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

class QVBoxLayout;

namespace glim::app {

class AgentIconRenderer;

// The colour of a token part in the bars and the table's swatches.
const Colour& partColour(SessionSummary::Part part);

// The summary card of one session: a header card, its fact rows, MEMO, TOKENS and REOPEN. A
// card of the same shape as the one shown is written into the existing views by stampers; only
// a new shape rebuilds the column. GUI thread only.
class SessionSummaryView : public QWidget {
public:
    using Stamper = std::function<void(const SessionSummary&)>;

    explicit SessionSummaryView(AgentIconRenderer* iconRenderer = nullptr, QWidget* parent = nullptr);

    // Draws the portrait and the state glyph; takes effect at the next `showCard`, since whether
    // there is one is part of the shape.
    void setIconRenderer(AgentIconRenderer* renderer) { iconRenderer_ = renderer; }

    // Called after a toggled token part was applied, so the owner can measure again.
    std::function<void()> onDidResize;

    void showCard(const std::optional<SessionCard>& card);
    void togglePart(SessionSummary::Part part);

    // Everything but values: which rows, sections and bars exist, their labels, tones and fonts.
    static std::string shapeKey(const SessionCard& card, const SessionSummary& summary, bool hasRenderer);

    int buildCount() const { return buildCount_; }
    const std::set<SessionSummary::Part>& hiddenParts() const { return hiddenParts_; }
    const std::optional<SessionSummary>& summary() const { return summary_; }
    // A stamper of the column as built now; it does nothing once a rebuild deleted its views.
    const Stamper& stamper(std::size_t index) const { return stampers_.at(index); }
    std::size_t stamperCount() const { return stampers_.size(); }
    QVBoxLayout* column() const { return stack_; }

private:
    void rebuild(const SessionCard& card, const SessionSummary& summary);
    void stamp(const SessionSummary& summary);
    QWidget* makeHeader(const SessionCard& card, const SessionSummary& summary);
    QWidget* makeFactRow(bool tone, std::size_t index, const SessionCard::Row& row);
    QWidget* makeMemoSection(const SessionSummary& summary);
    QWidget* makeTokensSection(const SessionSummary::Tokens& tokens);
    QWidget* makeReopenSection(const SessionSummary::Reopen& reopen);

    AgentIconRenderer* iconRenderer_;
    QVBoxLayout* stack_;
    std::set<SessionSummary::Part> hiddenParts_;
    std::optional<SessionID> session_;
    std::optional<std::string> shapeKey_;
    std::vector<Stamper> stampers_;
    std::optional<SessionSummary> summary_;
    std::optional<SessionCard> card_;
    int buildCount_ = 0;
};

// The parts of a sentence as label runs: monospaced fragments in the fixed face, emphasised ones
// medium in the label colour, the rest in the secondary colour; a warning all in amber.
std::vector<TextLabel::Run> sentenceRuns(const SessionSummary::Sentence& sentence);

}  // namespace glim::app
