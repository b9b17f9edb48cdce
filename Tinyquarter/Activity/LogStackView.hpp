#pragma once

#include "Tinyquarter/Activity/LogLineView.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QWidget>

namespace glim::app {

// The short, non-scrolling form of a session log: card-style lines, oldest first; with a
// maximum height the oldest lines that do not fit are hidden, the newest always shown.
class LogStackView : public QWidget {
public:
    static constexpr int preferredWidth = 292;  // while the view itself is 20 points wide or less

    explicit LogStackView(QWidget* parent = nullptr);

    std::function<void(const SessionLog::Row&)> onToggle;
    const Colour* quietColour = nullptr;  // the tertiary label colour when none
    std::optional<PixelImage> headImage{};
    TimeOfDayFormatter clock{};

    // Builds every line again for the rows, oldest first.
    void showRows(const std::vector<SessionLog::Row>& rows, const std::set<std::int64_t>& expanded,
                  const std::set<std::int64_t>& closed, Date now);
    std::optional<int> maximumHeight() const { return maximumHeight_; }
    void setMaximumHeight(std::optional<int> height);

    const std::vector<LogLineView*>& lines() const { return views_; }
    int measuredHeight() const { return measuredHeight_; }

    QSize sizeHint() const override { return {preferredWidth, measuredHeight_}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutLines(int width);
    // An unplaced widget reports a width of its own choosing, not one it was given.
    int layoutWidth() const {
        return testAttribute(Qt::WA_Resized) && width() > 20 ? width() : preferredWidth;
    }

    std::vector<LogLineView*> views_;
    int measuredWidth_ = 0;
    int measuredHeight_ = 0;
    std::optional<int> maximumHeight_;
};

}  // namespace glim::app
