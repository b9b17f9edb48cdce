#pragma once

#include "GlimSystem/Time/TimeOfDayFormatter.hpp"
#include "Tinyquarter/Activity/LogStyle.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

namespace glim::app {

class ActivityRowView;
class HeadsView;
class PixelImageView;
class PixelSymbolView;
class TextLabel;
class TypeMarkView;

// One row of a session log as one line: a turn divider, a folded turn, a call, a run of like
// calls or prose. It lays itself out for a width and reports its height; its container stacks
// the lines. A press anywhere on a line but a divider toggles it.
class LogLineView : public QWidget {
public:
    struct Context {
        LogStyle style = LogStyle::pane;
        const Colour* quiet = nullptr;  // the tertiary label colour when none
        std::optional<PixelImage> head{};
        Date now{};
        TimeOfDayFormatter clock{};
    };

    // `onToggle` is handed the line's row, so that it need not hold a copy of its own.
    LogLineView(SessionLog::Row row, bool open, const Context& context,
                std::function<void(const SessionLog::Row&)> onToggle, QWidget* parent = nullptr);

    const SessionLog::Row& row() const { return row_; }
    bool isOpen() const { return open_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // Lays the line out at `width` and returns its height; the line keeps its own width.
    int layOut(int width);
    // A running call's status again at `now`; true when its text changed.
    bool refresh(Date now);

    // What the parts say, for the tests and assistive technology.
    ActivityRowView* target() const { return target_; }
    TypeMarkView* mark() const { return mark_; }
    QWidget* titleView() const;
    QWidget* proseMark() const { return proseMark_; }
    HeadsView* heads() const { return heads_; }
    std::string statusText() const;
    std::string titleText() const;
    std::string turnText() const;
    std::vector<std::string> detailTexts() const;
    int firstLineHeight() const { return firstLineHeight_; }

    // "✓ 12s", "running", "–"; the text and its colour.
    struct Status {
        std::string text;
        const Colour* colour = nullptr;
    };
    static Status statusOf(const SessionLog::Activity& activity, Date now);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildDivider(const SessionLog::Divider& divider);
    void buildFolded(const SessionLog::Folded& folded);
    void buildCall(const SessionLog::Activity& call);
    void buildRun(const SessionLog::Run& run);
    void buildProse(const SessionLog::Activity& prose);
    void buildFirstLine(CallType type, bool live, const std::string& title, const Colour& titleColour);
    void buildDetails(const SessionLog::Activity& call);
    void makeTarget(const std::string& accessibleName);
    TextLabel* addLabel(const std::string& text, double points, const Colour& colour,
                        QFont::Weight weight = QFont::Normal, bool monospaced = false);

    int layoutFirstLine(int width);
    int markLead() const;
    int textColumnX() const;

    SessionLog::Row row_;
    bool open_;
    Context context_;
    std::function<void(const SessionLog::Row&)> onToggle_;
    bool selected_ = false;
    bool failedOutline_ = false;
    bool live_ = false;

    ActivityRowView* target_ = nullptr;
    TextLabel* cursorMark_ = nullptr;
    TypeMarkView* mark_ = nullptr;
    TextLabel* title_ = nullptr;
    TextLabel* operation_ = nullptr;
    HeadsView* heads_ = nullptr;
    TextLabel* status_ = nullptr;
    QWidget* below_ = nullptr;
    std::vector<TextLabel*> insetPieces_;
    struct MemberLine {
        PixelImageView* head = nullptr;
        TextLabel* text = nullptr;
        TextLabel* status = nullptr;
    };
    std::vector<MemberLine> memberLines_;
    QWidget* proseMark_ = nullptr;
    TextLabel* prose_ = nullptr;
    TextLabel* turnLabel_ = nullptr;
    TextLabel* turnChip_ = nullptr;
    TextLabel* turnAction_ = nullptr;
    std::vector<QWidget*> hairlines_;
    int firstLineHeight_ = 0;
};

}  // namespace glim::app
