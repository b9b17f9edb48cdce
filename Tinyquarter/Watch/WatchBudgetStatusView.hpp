#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/Office/WatchSessionSource.hpp"

#include <functional>
#include <optional>

#include <QWidget>

namespace glim::app {

class AgentIconRenderer;
class PaneButton;
class PixelImageView;
class TextLabel;
class WatchBudgetBar;

// A session's Watch in a small box: the watcher's head and state, how long it has watched, the
// attempts spent against the limit, and the evidence button where the owner may look. Hidden for
// a session nobody watches.
class WatchBudgetStatusView : public QWidget {
public:
    explicit WatchBudgetStatusView(QWidget* parent = nullptr);

    // Shows "What Watch reads" while set.
    void setOnShowEvidence(std::function<void()> show);
    void update(const std::optional<WatchSessionInfo>& info, AgentIconRenderer* renderer, Date now);

    const TextLabel* title() const { return title_; }
    const TextLabel* age() const { return age_; }
    const TextLabel* usage() const { return usage_; }
    const PixelImageView* head() const { return head_; }
    const WatchBudgetBar* bar() const { return bar_; }
    const PaneButton* evidence() const { return evidence_; }

private:
    std::function<void()> onShowEvidence_;
    PixelImageView* head_ = nullptr;
    TextLabel* title_ = nullptr;
    TextLabel* age_ = nullptr;
    WatchBudgetBar* bar_ = nullptr;
    TextLabel* usage_ = nullptr;
    PaneButton* evidence_ = nullptr;
};

}  // namespace glim::app
