#pragma once

#include "Tinyquarter/SessionCard/SessionLog.hpp"

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QWidget>

namespace glim::app {

class TextLabel;

// One pressable block of a turn's strip, coloured by call type; a failed block has a red edge.
class StripBlockView : public QWidget {
public:
    StripBlockView(SessionLog::Strip::Block block, int failedEdge, QWidget* parent = nullptr);

    const SessionLog::Strip::Block& block() const { return block_; }
    std::function<void()> onPress;
    bool dimmed() const { return dimmed_; }
    bool selected() const { return selected_; }
    void setDimmed(bool dimmed);
    void setSelected(bool selected);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SessionLog::Strip::Block block_;
    int failedEdge_;
    bool dimmed_ = false;
    bool selected_ = false;
};

// Every call of a turn as one block, in call order, on a dark track; blocks are rebuilt only
// when the strip changes, dimming and selection restyle them in place.
class TurnStripView : public QWidget {
public:
    explicit TurnStripView(int blockHeight, QWidget* parent = nullptr);

    std::function<void(const SessionLog::Strip::Block&)> onSelect;
    void showStrip(const std::optional<SessionLog::Strip>& strip, const std::set<CallType>& dimmed,
                   const std::optional<SessionLog::Key>& selectedRow);

    int failedEdge() const { return failedEdge_; }
    const std::vector<StripBlockView*>& blockViews() const { return blockViews_; }
    TextLabel* overflowLabel() const { return overflow_; }
    QWidget* track() const { return track_; }
    QSize sizeHint() const override { return {0, blockHeight_ + 4}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBlocks();

    int blockHeight_;
    int failedEdge_;
    std::optional<SessionLog::Strip> strip_;
    std::vector<StripBlockView*> blockViews_;
    TextLabel* overflow_ = nullptr;
    QWidget* track_ = nullptr;
};

}  // namespace glim::app
