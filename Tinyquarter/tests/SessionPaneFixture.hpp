#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glim::app::testing {

inline const HarnessID paneHarness{"claude-code"};

// A pane on manual timers with no button held and a fixed clock.
inline std::unique_ptr<SessionPaneView> testPane(desktop::UiTimers& timers) {
    auto pane = std::make_unique<SessionPaneView>(nullptr, timers);
    pane->mouseIsDownInside = [] { return false; };
    pane->now = [] { return Date{160}; };
    return pane;
}

// A live Claude Code session the pane tests show, which can be interrupted.
inline SessionCard livePaneCard() {
    SessionCard card;
    card.session = {paneHarness, "s1"};
    card.harnessName = "Claude Code";
    card.variant = SpriteVariantID::neutral();
    card.canInterrupt = true;
    return card;
}

// Explain as the pane sees it, answering from what the test sets and recording what it is asked.
class RecordingExplanations final : public Explanations {
public:
    ExplainState shownState;
    std::optional<ExplainProvider> provider =
        ExplainProvider{.harness = paneHarness, .name = "Claude", .model = "m"};
    bool readerAvailable = true;
    std::vector<std::string> calls;
    std::function<void()> changed;

    ExplainState state(const QueueItem&) const override { return shownState; }
    std::optional<ExplainProvider> availableProvider(const QueueItem&) override { return provider; }
    bool canOpenScriptReader(const QueueItem&) override { return readerAvailable; }
    void explain(const QueueItem& item, AgentIconRenderer*, ReaderCallbacks) override {
        calls.push_back("explain " + item.id().description());
    }
    void openScriptReader(const QueueItem& item, AgentIconRenderer*, ReaderCallbacks) override {
        calls.push_back("reader " + item.id().description());
    }
    void cancelExplanation(const PendingRequestID& request) override {
        calls.push_back("cancel " + request.description());
    }
    std::optional<std::string> effectSummary(const QueueItem&) const override { return std::nullopt; }
    Observation observe(std::function<void()> onChange) override {
        changed = std::move(onChange);
        return Observation([this] { changed = nullptr; });
    }
    QWidget* makeCard(const QueueItem&, const ExplainProvider&, AgentIconRenderer*) override {
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("explain-card"));
        return card;
    }
};

// What the office hands its pane for a session and its waiting request.
inline void showInPane(SessionPaneView& pane, const SessionCard& card, const std::optional<QueueItem>& item,
                       PaneCardActions actions = {}, const std::set<std::string>& answered = {},
                       const ApprovalQueue::Selections& selections = {}) {
    static_cast<OfficeSessionPane&>(pane).update(
        PaneContent{
            .card = OfficeCard{.session = card.session, .sessionCard = std::make_shared<SessionCard>(card)},
            .item = item,
            .answered = answered,
            .selections = selections},
        std::move(actions));
}

}  // namespace glim::app::testing
