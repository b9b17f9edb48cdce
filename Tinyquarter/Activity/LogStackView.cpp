/*
 * Stacks a session log's lines without scrolling, the newest at the bottom. showRows replaces the
 * lines; layoutLines then measures them, picks how many fit and places them, leaving the total in
 * measuredHeight_. The size hint and heightForWidth report that number, so a change to it has to
 * be followed by updateGeometry.
 */
#include "Tinyquarter/Activity/LogStackView.hpp"

#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <QPointer>

namespace glim::app {
namespace {

constexpr int lineGap = 3;

}  // namespace

LogStackView::LogStackView(QWidget* parent) : QWidget(parent) {
    setAccessibleRole(*this, QAccessible::List);
    setAccessibleName(QStringLiteral("Recent activity"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LogStackView::showRows(const std::vector<SessionLog::Row>& rows, const std::set<std::int64_t>& expanded,
                            const std::set<std::int64_t>& closed, Date now) {
    for (LogLineView* view : views_) delete view;
    views_.clear();
    const LogLineView::Context context{
        .style = LogStyle::card, .quiet = quietColour, .head = headImage, .now = now, .clock = clock};
    for (const SessionLog::Row& row : rows) {
        const bool open = !row.as<SessionLog::Divider>() && row.isOpen(expanded, closed);
        const QPointer<LogStackView> guard(this);
        auto* line = new LogLineView(
            row, open, context,
            [guard](const SessionLog::Row& toggled) {
                if (guard && guard->onToggle) guard->onToggle(toggled);
            },
            this);
        line->show();
        views_.push_back(line);
    }
    measuredWidth_ = 0;
    layoutLines(layoutWidth());
    updateGeometry();
}

void LogStackView::setMaximumHeight(std::optional<int> height) {
    if (height == maximumHeight_) return;
    maximumHeight_ = height;
    layoutLines(layoutWidth());
    updateGeometry();
}

// The width asked about is ignored: the answer is the height at the last layout width, and
// resizeEvent corrects it once the real width arrives.
int LogStackView::heightForWidth(int) const {
    return measuredHeight_;
}

void LogStackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int before = measuredHeight_;
    if (width() != measuredWidth_) layoutLines(width());
    if (measuredHeight_ != before) updateGeometry();
}

void LogStackView::layoutLines(int width) {
    // Too narrow to measure text in, so the previous measurement and placement stay.
    if (width <= 20) return;
    std::vector<int> heights;
    for (LogLineView* line : views_) heights.push_back(line->layOut(width));
    std::size_t first = views_.size();
    int sum = 0;
    while (first > 0) {
        // Counts from the newest line up. The newest takes neither gap nor limit, so it stays even
        // when too tall. Heights 20, 30 and 40 with a maximum of 80 give 40, then 73, then 96, so
        // the oldest is hidden and the sum stays 73.
        const int next = sum + heights[first - 1] + (first < views_.size() ? lineGap : 0);
        if (maximumHeight_ && first < views_.size() && next > *maximumHeight_) break;
        sum = next;
        --first;
    }
    int y = 0;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        views_[i]->setVisible(i >= first);
        if (i < first) continue;
        views_[i]->setGeometry(0, y, width, heights[i]);
        y += heights[i] + lineGap;
    }
    measuredWidth_ = width;
    measuredHeight_ = sum;
}

}  // namespace glim::app
