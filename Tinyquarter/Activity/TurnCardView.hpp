#pragma once

#include "GlimSystem/Time/TimeOfDayFormatter.hpp"
#include "Tinyquarter/Activity/LogStyle.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QWidget>

namespace glim::app {

class FilterChipView;
class FlowLayout;
class TextLabel;
class TurnStripView;

// The current turn at a glance: "THIS TURN" with its counts and a live marker, the turn's strip,
// and on the rail a chip per call type that hides or shows it, with a line naming what is hidden.
class TurnCardView : public QWidget {
public:
    TurnCardView(LogStyle style, QWidget* parent = nullptr);

    std::function<void(CallType)> onFilter;
    void setOnSelect(std::function<void(const SessionLog::Strip::Block&)> onSelect);
    void showStrip(const SessionLog::Strip& strip, const std::map<CallType, std::size_t>& counts,
                   const std::set<CallType>& hidden, const std::optional<SessionLog::Key>& selectedRow);
    // The chips' types in order, so a key can toggle chip i.
    std::vector<CallType> chipTypes() const;

    TimeOfDayFormatter clock{};
    TurnStripView* strip() const { return strip_; }
    std::vector<FilterChipView*> chips() const;
    std::string countsText() const;
    std::string hiddenText() const;
    bool liveShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LogStyle style_;
    TextLabel* counts_ = nullptr;
    TextLabel* live_ = nullptr;
    TurnStripView* strip_ = nullptr;
    QWidget* chipRow_ = nullptr;
    FlowLayout* chipLayout_ = nullptr;
    TextLabel* hiddenLine_ = nullptr;
};

}  // namespace glim::app
