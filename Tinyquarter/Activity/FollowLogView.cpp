/*
 * Shows a session's log as a scrolling column of line widgets and stays at the bottom until the
 * reader scrolls away. showLog matches new rows to the kept lines by key and rebuilds only what
 * changed, layoutLines stacks the result, and then the view goes to the bottom or puts the
 * reader's line back where it was. Scrolling, updates and cursor moves share following_, newCount_
 * and cursor_. Moves made under adjusting_ are ignored by clipMoved, which takes the others for
 * the reader's.
 */
#include "Tinyquarter/Activity/FollowLogView.hpp"

#include "GlimSystem/Text/Trim.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace glim::app {
namespace {

constexpr int lineGap = 6;
constexpr const char* nothingYet = "nothing reported yet";

// The rows the cursor can stop at; prose and dividers are passed over.
bool navigable(const SessionLog::Row& row) {
    return row.as<SessionLog::Folded>() || row.as<SessionLog::Call>() || row.as<SessionLog::Run>();
}

// Set while the view moves its own scroll position, so the move does not read as the reader's.
class Adjusting {
public:
    // Remembers the earlier value because the guards nest: resizing the document can change the
    // scroll range and so call scrollTo, whose own guard must not clear the flag while the resize
    // is still going on.
    explicit Adjusting(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Adjusting() { flag_ = was_; }
    Adjusting(const Adjusting&) = delete;
    Adjusting& operator=(const Adjusting&) = delete;

private:
    bool& flag_;
    bool was_;
};

}  // namespace

FollowLogView::FollowLogView(LogStyle style, QWidget* parent) : QWidget(parent), style_(style) {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // layoutLines sets the document's size itself.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    document_ = new QWidget;
    scroll_->setWidget(document_);
    // The log draws no background of its own: setWidget turns filling on.
    document_->setAutoFillBackground(false);
    TextLabel::Style noteStyle{.points = 11, .colour = &palette::tertiaryLabel()};
    noteStyle.lines.lineCap = 2;
    note_ = new TextLabel("", noteStyle, document_);
    note_->hide();
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { clipMoved(); });
    // A growing document changes the range; that is not the reader scrolling away.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (following_) scrollToBottom();
    });
    setAccessibleRole(*this, QAccessible::List);
    setAccessibleName(QStringLiteral("Activity log"));
}

// A line gets its head when it is built, so the lines are dropped and the log stays empty until
// the next showLog, which then counts none of its rows as new.
void FollowLogView::setHeadImage(std::optional<PixelImage> head) {
    head_ = std::move(head);
    clearLines();
}

// Both containers are emptied together: anchor, layoutLines and moveCursor look up the keys of
// order_ with at(), which throws for a missing line.
void FollowLogView::clearLines() {
    for (auto& [key, line] : lines_) delete line.view;
    lines_.clear();
    order_.clear();
}

LogLineView* FollowLogView::lineFor(const SessionLog::Key& key) const {
    const auto found = lines_.find(key);
    return found == lines_.end() ? nullptr : found->second.view;
}

int FollowLogView::clipTop() const {
    return scroll_->verticalScrollBar()->value();
}
int FollowLogView::clipHeight() const {
    return scroll_->viewport()->height();
}

// For a document of 500 in a clip of 200, 350 becomes 300 and -20 becomes 0; a document shorter
// than the clip gives 0.
int FollowLogView::clampedOffset(int y) const {
    return std::min(std::max(y, 0), std::max(document_->height() - clipHeight(), 0));
}

// Four pixels of slack: with the same 500 and 200, an offset of 296 already counts as the bottom.
bool FollowLogView::isAtBottom() const {
    return clipTop() + clipHeight() >= document_->height() - 4;
}

// The first line that reaches below the clip's top, with its distance from there: a line at 120,
// 40 high, under a clip top of 130 gives -10. None while following, when the bottom is what is
// kept.
std::optional<FollowLogView::Anchor> FollowLogView::anchor() const {
    if (following_) return std::nullopt;
    for (const SessionLog::Key& key : order_) {
        if (key == hiddenKey_) continue;
        const QRect frame = lines_.at(key).view->geometry();
        if (frame.y() + frame.height() > clipTop()) return Anchor{key, frame.y() - clipTop()};
    }
    return std::nullopt;
}

// If that line has moved to 180, this scrolls to 190 and the same 10 pixels stay cut off. A line
// that is gone or hidden leaves the offset alone.
void FollowLogView::restore(const std::optional<Anchor>& anchor) {
    if (!anchor) return;
    LogLineView* view = lineFor(anchor->key);
    if (!view || view->isHidden()) return;
    scrollTo(view->y() - anchor->distance);
}

void FollowLogView::showLog(const std::optional<SessionLog>& log, const std::optional<std::string>& quote,
                            const SessionLog::Reading& reading, Date now) {
    const std::optional<SessionID> shown = log ? std::optional(log->session) : std::nullopt;
    if (shown || session_) {
        // A different session, or none after one, starts afresh at the bottom; a new log of the
        // same session keeps lines, cursor and count.
        if (!(log && session_ && log->session == *session_)) {
            clearLines();
            session_ = shown;
            following_ = true;
            newCount_ = 0;
            cursor_.reset();
        }
    }
    const std::vector<SessionLog::Row> rows =
        log ? log->rows(reading, style_ == LogStyle::rail) : std::vector<SessionLog::Row>{};
    // Taken before any line is deleted or moved, since it reads the old geometry.
    const std::optional<Anchor> kept = anchor();
    std::vector<SessionLog::Key> keys;
    keys.reserve(rows.size());
    for (const SessionLog::Row& row : rows) keys.push_back(row.key());
    const bool hadLines = !order_.empty();
    const std::set<SessionLog::Key> current(keys.begin(), keys.end());
    // From here until order_ is replaced, it can name lines that no longer exist, so nothing in
    // between may walk it.
    for (const SessionLog::Key& key : order_) {
        if (current.contains(key)) continue;
        delete lines_.at(key).view;
        lines_.erase(key);
    }
    int added = 0;
    const LogLineView::Context context{
        .style = style_, .quiet = quietColour, .head = head_, .now = now, .clock = clock};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SessionLog::Row& row = rows[i];
        const SessionLog::Key& key = keys[i];
        const bool open = !row.as<SessionLog::Divider>() && row.isOpen(reading.expanded, reading.closed);
        const auto found = lines_.find(key);
        // An unchanged row keeps its widget. When refresh returns true the cached height is
        // dropped, and layoutLines measures the line again.
        if (found != lines_.end() && found->second.row == row && found->second.open == open) {
            if (found->second.view->refresh(now)) found->second.height.reset();
            continue;
        }
        // Counts entries with a key not seen before; a rebuilt line is not new, nor is anything in
        // a view that was empty.
        if (found == lines_.end() && hadLines && key.kind == SessionLog::Key::Kind::entry) ++added;
        if (found != lines_.end()) delete found->second.view;
        // The pointer turns null when the view is destroyed, and the key is captured as a copy
        // because `keys` ends with this call.
        const QPointer<FollowLogView> guard(this);
        auto* view = new LogLineView(
            row, open, context,
            [guard, key](const SessionLog::Row& toggled) {
                if (!guard) return;
                guard->setCursor(key);
                if (guard->onToggle) guard->onToggle(toggled);
            },
            document_);
        view->setSelected(cursor_ && *cursor_ == key);
        view->show();
        lines_[key] = Line{row, open, view, std::nullopt};
    }
    order_ = keys;
    if (cursor_ && !current.contains(*cursor_)) setCursor(std::nullopt);

    hiddenKey_.reset();
    if (quote) {
        // Searched from the end, so of several equal sayings only the latest is hidden. Just the
        // log's text is trimmed, so `quote` has to come trimmed already.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            const auto* prose = it->as<SessionLog::Prose>();
            if (prose && prose->activity.kind == SessionLog::Activity::Kind::said &&
                sys::trimmed(prose->activity.text) == *quote) {
                hiddenKey_ = it->key();
                break;
            }
        }
    }
    std::optional<std::string> noteText;
    if (!log)
        noteText = nothingYet;
    else if (log->note)
        noteText = log->note;
    else if (log->items.empty())
        noteText = nothingYet;
    note_->setVisible(noteText.has_value());
    if (noteText) {
        note_->setText(*noteText);
        note_->setColour(quietColour ? *quietColour : palette::tertiaryLabel());
    }
    // Must come before scrolling, which works from the new positions and document height.
    layoutLines();
    if (following_) {
        scrollToBottom();
        return;
    }
    restore(kept);
    // Reached only when not following, so newCount_ counts what arrived while the reader was
    // elsewhere.
    if (added > 0) {
        newCount_ += added;
        if (onFollowingChanged) onFollowingChanged();
    }
}

void FollowLogView::layoutLines() {
    if (scroll_->geometry() != rect()) scroll_->setGeometry(rect());
    if (width() <= 20) return;
    const int w = scroll_->viewport()->width();
    // Heights depend on the wrapping width, so a new width, even from a scroll bar appearing,
    // drops them all; otherwise only lines without a height are measured.
    if (w != measuredWidth_) {
        measuredWidth_ = w;
        for (auto& [key, line] : lines_) line.height.reset();
    }
    int y = 0;
    int items = 0;
    for (const SessionLog::Key& key : order_) {
        Line& line = lines_.at(key);
        const bool hidden = key == hiddenKey_;
        line.view->setHidden(hidden);
        if (hidden) continue;
        if (!line.height) line.height = line.view->layOut(w);
        line.view->setGeometry(0, y, w, *line.height);
        y += *line.height + lineGap;
        ++items;
    }
    if (!note_->isHidden()) {
        const int noteHeight = std::max(note_->heightForWidth(w), 15);
        note_->setGeometry(0, y, w, noteHeight);
        y += noteHeight + lineGap;
        ++items;
    }
    // Takes off the gap after the last item: lines of 20 and 30 bring y to 62 and the content to
    // 56.
    const int content = items > 0 ? y - lineGap : 0;
    const int visible = clipHeight() > 0 ? clipHeight() : height();
    const QSize size(w, std::max(visible, content));
    if (document_->size() != size) {
        const Adjusting adjusting(adjusting_);
        document_->resize(size);
    }
}

void FollowLogView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const std::optional<Anchor> kept = anchor();
    layoutLines();
    if (following_)
        scrollToBottom();
    else
        restore(kept);
}

void FollowLogView::scrollTo(int y) {
    const Adjusting adjusting(adjusting_);
    scroll_->verticalScrollBar()->setValue(clampedOffset(y));
}

// Unlike scrollTo, this sets no guard, so clipMoved treats it as the reader's move and updates
// following.
void FollowLogView::scrollBy(int delta) {
    scroll_->verticalScrollBar()->setValue(clampedOffset(clipTop() + delta));
}

// The scroll bar's maximum is the largest offset there is.
void FollowLogView::scrollToBottom() {
    scrollTo(scroll_->verticalScrollBar()->maximum());
}

void FollowLogView::clipMoved() {
    if (!adjusting_) setFollowing(isAtBottom());
}

// Reports real changes only. Following again while new entries are still counted is one, since the
// count goes to zero.
void FollowLogView::setFollowing(bool following) {
    if (following) {
        if (following_ && newCount_ == 0) return;
        following_ = true;
        newCount_ = 0;
    } else {
        if (!following_) return;
        following_ = false;
    }
    if (onFollowingChanged) onFollowingChanged();
}

// Either key may have no line, as when its row has just been removed; the callback runs last, with
// the new cursor in place.
void FollowLogView::setCursor(const std::optional<SessionLog::Key>& key) {
    if (key == cursor_) return;
    if (cursor_)
        if (LogLineView* old = lineFor(*cursor_)) old->setSelected(false);
    cursor_ = key;
    if (cursor_)
        if (LogLineView* now = lineFor(*cursor_)) now->setSelected(true);
    if (onCursorChanged) onCursorChanged(cursor_);
}

bool FollowLogView::moveCursor(int offset) {
    std::vector<SessionLog::Key> keys;
    for (const SessionLog::Key& key : order_)
        if (key != hiddenKey_ && navigable(lines_.at(key).row)) keys.push_back(key);
    if (keys.empty()) return false;
    const auto at = cursor_ ? std::find(keys.begin(), keys.end(), *cursor_) : keys.end();
    // Without a cursor among the navigable rows, any offset leads to the last one. Otherwise the
    // step is clamped: from index 3 of 5, +4 gives 4.
    std::size_t target = keys.size() - 1;
    if (at != keys.end()) {
        const auto index = static_cast<int>(at - keys.begin()) + offset;
        target = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(keys.size()) - 1));
    }
    return selectLine(keys[target]);
}

bool FollowLogView::selectLine(const SessionLog::Key& key) {
    LogLineView* view = lineFor(key);
    if (!view || key == hiddenKey_) return false;
    setCursor(key);
    // Brings positions up to date before they are read. A line ending at 540 below a clip of 200
    // scrolls to 344, leaving 4 pixels under it.
    layoutLines();
    const int top = view->y();
    const int bottom = view->y() + view->height();
    if (top < clipTop())
        scrollTo(top - 4);
    else if (bottom > clipTop() + clipHeight())
        scrollTo(bottom - clipHeight() + 4);
    // scrollTo hides its move from clipMoved, so following is settled here.
    setFollowing(isAtBottom());
    return true;
}

// Leaves the open state to the owner: the row changes once a later showLog brings a reading that
// says so.
bool FollowLogView::openCursorRow() {
    if (!cursor_) return false;
    const auto found = lines_.find(*cursor_);
    if (found == lines_.end()) return false;
    if (onToggle) onToggle(found->second.row);
    return true;
}

}  // namespace glim::app
