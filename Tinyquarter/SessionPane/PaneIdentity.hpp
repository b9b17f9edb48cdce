#pragma once

#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionPane/SessionFactsLine.hpp"

#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace glim::app {

class AgentIconRenderer;
class PillView;
class PixelImageView;
class TextLabel;
class WatchBudgetStatusView;

// The session pane's identity band: the state glyph, the name with the blocked marker and the
// approval's wait, the state pill and its detail, the harness and repository, the Watch line and
// the passthrough note. Its lines are made once and set again on every rebuild.
class PaneIdentity {
public:
    // Adds its lines to `band`, the harness and wait in `secondary`.
    PaneIdentity(QVBoxLayout& band, const Colour& secondary);

    void setSecondaryColour(const Colour& secondary);
    // `working` stands in for the state's detail; `waited` is the wait of the approval shown,
    // none without one.
    void show(const SessionCard& card, const RowsByLabel& rows, AgentIconRenderer* icons,
              const std::optional<std::string>& working, const std::optional<std::string>& waited);
    void showNobody();
    // Moves the wait of the request shown on, in the detail of a question, else beside the name.
    void showWait(bool question, const std::string& waited);

    TextLabel* nameLabel() const { return nameLabel_; }
    TextLabel* statePill() const { return statePill_; }
    TextLabel* stateDetail() const { return stateDetail_; }
    TextLabel* harnessLabel() const { return harnessLabel_; }
    WatchBudgetStatusView* watchLine() const { return watchLine_; }

private:
    QVBoxLayout& band_;
    PixelImageView* stateGlyph_ = nullptr;
    TextLabel* nameLabel_ = nullptr;
    TextLabel* blockedMarker_ = nullptr;
    TextLabel* dwellLabel_ = nullptr;
    QWidget* subtitleLine_ = nullptr;
    std::vector<QWidget*> lineIndents_;
    PillView* pillBox_ = nullptr;
    TextLabel* statePill_ = nullptr;
    TextLabel* stateDetail_ = nullptr;
    QWidget* harnessLine_ = nullptr;
    TextLabel* harnessLabel_ = nullptr;
    WatchBudgetStatusView* watchLine_ = nullptr;
    TextLabel* routingLabel_ = nullptr;
};

}  // namespace glim::app
