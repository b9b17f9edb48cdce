/*
 * Builds the widgets for one log row, places them for a given width and paints the tint behind
 * them. The constructor picks a build method by the row's kind, and the pointers that method
 * leaves set or null steer layout and painting later. Clickable rows put their labels inside a
 * target widget, so the target has to exist before the labels. The layout pass stores the first
 * line's height, which painting reads, so a line must be laid out before it is painted. A running
 * call can have its status renewed in place.
 */
#include "Tinyquarter/Activity/LogLineView.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "Tinyquarter/Activity/Hairline.hpp"
#include "Tinyquarter/Activity/HeadsView.hpp"
#include "Tinyquarter/Activity/LogInsetView.hpp"
#include "Tinyquarter/Activity/RunMembersView.hpp"
#include "Tinyquarter/Activity/TypeMarkView.hpp"
#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/ActivityText/FirstLine.hpp"
#include "Tinyquarter/ActivityText/ShortenedTitle.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"
#include "Tinyquarter/Widgets/PixelSymbol.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace glim::app {
namespace {

using Activity = SessionLog::Activity;

// Halves round away from zero, so a 13-point label centred by (13 - 8) / 2.0 = 2.5 moves by 3.
int roundOf(double value) {
    return static_cast<int>(std::round(value));
}

std::string withoutToolName(const Activity& activity) {
    return SessionLog::splitCall(activity).second;
}

std::string timeOfDay(const TimeOfDayFormatter& clock, Date date) {
    try {
        return clock.format(date);
    } catch (const Error&) {
        return {};  // a date that is no time shows none
    }
}

// The chip label already shows these words, so the summary beside it drops them. Each erase leaves
// `at` where the next text now begins, and the search goes on from there until no copy is left.
// The size counts bytes, so the dot, several bytes long in UTF-8, goes as a whole.
std::string withoutChipWords(std::string text) {
    const std::string chip = "TURN DONE · ";
    for (std::size_t at = text.find(chip); at != std::string::npos; at = text.find(chip, at))
        text.erase(at, chip.size());
    return text;
}

// A missing label yields the fallback height here and a width of 0 below, so layout code can
// measure optional labels without testing them first.
int cellHeight(const TextLabel* label, int fallback) {
    return label ? label->sizeHint().height() : fallback;
}
int cellWidth(const TextLabel* label) {
    return label ? label->sizeHint().width() : 0;
}

// The label's height at a width, at most `lines` lines.
int wrappedHeight(TextLabel& label, int lines, int width) {
    // The cap is stored on the label and stays after measuring, so the text is drawn with the same
    // limit its height was computed for.
    TextLabel::Style style = label.style();
    style.lines.lineCap = lines;
    label.setStyle(style);
    return label.heightForWidth(std::max(width, 1));
}

}  // namespace

// A live call shows "waiting", "running" when it has no start time, or the time elapsed up to
// `now`. A finished call shows a mark for its outcome, followed by its duration when both start
// and finish are known. The colour is returned as a pointer, so the palette entry must outlive the
// status.
LogLineView::Status LogLineView::statusOf(const Activity& activity, Date now) {
    if (activity.isLive) {
        if (activity.isWaiting) return {"waiting", &palette::caution()};
        if (!activity.at) return {"running", &palette::caution()};
        return {elapsedText(*activity.at, now), &palette::caution()};
    }
    std::string duration;
    if (activity.at && activity.finishedAt) duration = elapsedText(*activity.at, *activity.finishedAt);
    const auto marked = [&](std::string mark, const Colour& colour) {
        return Status{duration.empty() ? mark : mark + " " + duration, &colour};
    };
    // Without an outcome the text stays empty, even if a duration was computed above. An empty
    // text also makes the first line reserve no room for a status.
    if (!activity.outcome) return {"", &palette::secondaryLabel()};
    if (SessionLog::failed(activity)) return marked("✗", palette::negative());
    if (SessionLog::succeeded(activity)) return marked("✓", palette::positive());
    return marked("–", palette::secondaryLabel());
}

LogLineView::LogLineView(SessionLog::Row row, bool open, const Context& context,
                         std::function<void(const SessionLog::Row&)> onToggle, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), open_(open), context_(context), onToggle_(std::move(onToggle)) {
    // Must run before any build method, because those dereference the quiet colour.
    if (!context_.quiet) context_.quiet = &palette::tertiaryLabel();
    // The last branch dereferences its result without a test, so it relies on any row that is none
    // of the four kinds before it being prose.
    if (const auto* divider = row_.as<SessionLog::Divider>())
        buildDivider(*divider);
    else if (const auto* folded = row_.as<SessionLog::Folded>())
        buildFolded(*folded);
    else if (const auto* call = row_.as<SessionLog::Call>())
        buildCall(call->activity);
    else if (const auto* run = row_.as<SessionLog::Run>())
        buildRun(*run);
    else
        buildProse(row_.as<SessionLog::Prose>()->activity);
}

TextLabel* LogLineView::addLabel(const std::string& text, double points, const Colour& colour,
                                 QFont::Weight weight, bool monospaced) {
    TextLabel::Style style{.points = points, .weight = weight, .monospaced = monospaced, .colour = &colour};
    // The label goes into the target if one has been made, otherwise straight into the line. A
    // build method that wants a clickable row therefore calls makeTarget before its first
    // addLabel.
    auto* label = new TextLabel(text, style, target_ ? static_cast<QWidget*>(target_) : this);
    // Clicks pass through the label to the widget beneath it, so pressing on the text counts as
    // pressing the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Creates the clickable area that holds the row's contents. Its accessible name is fixed here,
// from the text at build time; refresh changes the visible status but not this name.
void LogLineView::makeTarget(const std::string& accessibleName) {
    target_ = new ActivityRowView(this);
    target_->onClick = [this] {
        if (!onToggle_) return;
        // The toggle may rebuild the log and take this line with it: it works on copies.
        const auto toggle = onToggle_;
        // Nothing of this object may be used after this call, since the line may be gone by then.
        toggle(SessionLog::Row(row_));
    };
    target_->setAccessibleName(QString::fromStdString(accessibleName));
}

int LogLineView::markLead() const {
    switch (context_.style) {
        case LogStyle::pane:
            return 10;
        case LogStyle::rail:
            return 12;
        case LogStyle::card:
            break;
    }
    // The card style breaks out of the switch to this value, so a new style without a case of its
    // own would also get 3.
    return 3;
}

// Titles, operations and details share this left edge. It comes to 8 + 10 + 6 = 24 for the pane,
// 42 + 12 + 6 = 60 for the rail and 8 + 3 + 6 = 17 for the card.
int LogLineView::textColumnX() const {
    return (context_.style == LogStyle::rail ? 42 : 8) + markLead() + 6;
}

// Makes no target, so a divider cannot be clicked and its label and rules are children of the line
// itself. If the time cannot be formatted, the text is just "turn started". Exactly two rules are
// made, and layOut indexes both.
void LogLineView::buildDivider(const SessionLog::Divider& divider) {
    const std::string time = timeOfDay(context_.clock, divider.start.at);
    turnLabel_ = addLabel(time.empty() ? "turn started" : time + " · turn started", 10, *context_.quiet);
    for (int i = 0; i < 2; ++i) hairlines_.push_back(new Hairline(this));
    setAccessibleRole(*this, QAccessible::StaticText);
    setAccessibleName(turnLabel_->text());
}

void LogLineView::buildFolded(const SessionLog::Folded& folded) {
    const std::string summary = folded.summary.text(context_.clock);
    // The accessible name keeps the full summary, including the words that are cut from the
    // visible label below.
    makeTarget(summary);
    turnChip_ =
        addLabel("TURN DONE", context_.style == LogStyle::rail ? 9 : 8.5, palette::pixelInk(), QFont::Bold);
    TextLabel::Style chip = turnChip_->style();
    chip.alignment = Qt::AlignCenter;
    turnChip_->setStyle(chip);
    turnChip_->setAutoFillBackground(true);
    QPalette gold = turnChip_->palette();
    gold.setColor(QPalette::Window, palette::pixelGold().light());
    turnChip_->setPalette(gold);
    turnLabel_ = addLabel(withoutChipWords(summary), 11, palette::secondaryLabel());
    turnAction_ = addLabel(open_ ? "Hide" : "Show", 10.5, palette::label());
    if (context_.style != LogStyle::card) {
        cursorMark_ = addLabel("▶", context_.style == LogStyle::rail ? 9 : 8, palette::selectionMark());
        // Stays hidden until setSelected shows it. The card style has no such mark, so the pointer
        // is null there.
        cursorMark_->hide();
    }
}

// Shared by calls and runs; needs the target made first. The status label starts empty, and the
// caller fills in its text and colour. Layout of the first line depends on the mark, title and
// status made here all being present.
void LogLineView::buildFirstLine(CallType type, bool live, const std::string& title,
                                 const Colour& titleColour) {
    if (context_.style != LogStyle::card) {
        cursorMark_ = addLabel("▶", context_.style == LogStyle::rail ? 9 : 8, palette::selectionMark());
        cursorMark_->hide();
    }
    mark_ = new TypeMarkView(type, context_.style == LogStyle::rail, live, target_);
    title_ =
        addLabel(title, 11, titleColour, context_.style == LogStyle::card ? QFont::Medium : QFont::DemiBold);
    TextLabel::Style style = title_->style();
    style.lines.truncation =
        context_.style == LogStyle::card ? TextLabel::Truncation::middle : TextLabel::Truncation::tail;
    title_->setStyle(style);
    status_ = addLabel("", 10, *context_.quiet);
    TextLabel::Style right = status_->style();
    right.alignment = Qt::AlignRight;
    status_->setStyle(right);
}

void LogLineView::buildCall(const Activity& call) {
    live_ = call.isLive;
    const CallType type = SessionLog::callType(call);
    const std::optional<std::string> detail = SessionLog::callDetail(call);
    // The card has no second line, so the detail takes the place of the title there. The other
    // styles keep the title and show the detail beneath it.
    const std::string fullTitle =
        context_.style == LogStyle::card && detail ? *detail : SessionLog::callTitle(call);
    const Status status = statusOf(call, context_.now);
    makeTarget(TypeMarkView::spokenName(type) + ": " + fullTitle +
               (status.text.empty() ? "" : ", " + status.text));
    buildFirstLine(type, call.isLive, shortenedTitle(fullTitle),
                   call.isLive ? palette::caution() : palette::label());
    // The visible title is shortened, so the tooltip carries the full text, below the summary if
    // there is one.
    target_->setToolTip(plainTextToolTip(call.summary ? *call.summary + "\n" + call.text : call.text));
    status_->setText(status.text);
    status_->setColour(*status.colour);
    if (context_.style != LogStyle::card && detail) {
        operation_ =
            addLabel(shortenedTitle(*detail), 10, call.isLive ? palette::label() : palette::secondaryLabel(),
                     QFont::Normal, true);
        TextLabel::Style middle = operation_->style();
        middle.lines.truncation = TextLabel::Truncation::middle;
        operation_->setStyle(middle);
    }
    failedOutline_ = SessionLog::failed(call) && context_.style != LogStyle::card;
    if (open_) buildDetails(call);
}

// Fills the inset of an open call. The card shows one line, with a failure taking precedence over
// the echo; the other styles stack several pieces, each capped at 16 lines.
void LogLineView::buildDetails(const Activity& call) {
    const std::optional<std::string> failure = SessionLog::failureText(call);
    if (context_.style == LogStyle::card) {
        const std::optional<std::string> source = failure ? failure : call.echo;
        // Leaving before the inset is created matters: layOut takes the first piece of a card's
        // inset without checking that there is one.
        if (!source) return;
        below_ = new LogInsetView(target_);
        TextLabel::Style style{.points = 10,
                               .monospaced = true,
                               .colour = failure ? &palette::negative() : &palette::secondaryLabel()};
        insetPieces_.push_back(new TextLabel(firstLine(*source), style, below_));
        return;
    }
    below_ = new LogInsetView(target_);
    const auto piece = [&](const std::string& text, const Colour& colour, bool monospaced) {
        TextLabel::Style style{.points = 10, .monospaced = monospaced, .colour = &colour};
        style.lines.lineCap = 16;
        insetPieces_.push_back(new TextLabel(text, style, below_));
    };
    // A one-line call that has a detail already shows it on the operation line, so its text is
    // added only when it spans lines or has no detail.
    if (call.text.find('\n') != std::string::npos || !SessionLog::callDetail(call))
        piece(call.text, palette::label(), true);
    if (call.place) piece("in " + *call.place, palette::secondaryLabel(), false);
    if (failure) piece(*failure, palette::negative(), true);
    if (call.echo) piece(*call.echo, palette::secondaryLabel(), true);
    // A live call may still produce output, so the note appears only once the call has ended with
    // neither failure nor echo.
    if (!failure && !call.echo && !call.isLive) piece("no output reported", palette::secondaryLabel(), false);
}

void LogLineView::buildRun(const SessionLog::Run& run) {
    // The first member sets the type for the whole run, so a run must not be empty.
    const Activity& first = run.members.front();
    const CallType type = SessionLog::callType(first);
    const bool team = type == CallType::team;
    const std::string status = run.statusText();
    makeTarget(TypeMarkView::spokenName(type) + ": " + run.title() + ", " + status);
    buildFirstLine(type, false, run.title(), palette::label());
    status_->setText(status);
    const bool anyFailed = run.failedCount() > 0;
    // One failure turns the status negative. Positive needs success from all members: with 3
    // members, 2 succeeded and none failed, it stays secondary.
    status_->setColour(anyFailed                                    ? palette::negative()
                       : run.succeededCount() == run.members.size() ? palette::positive()
                                                                    : palette::secondaryLabel());
    // The view clamps the count to 1 to 3, so a run of 5 shows three heads, 2 * 11 + 16 = 38
    // points wide.
    if (team && context_.head)
        heads_ = new HeadsView(context_.head, static_cast<int>(run.members.size()), target_);
    if (!team && context_.style != LogStyle::card && !run.detail().empty()) {
        operation_ = addLabel(run.detail(), 10, palette::secondaryLabel(), QFont::Normal, true);
    }
    failedOutline_ = anyFailed && context_.style != LogStyle::card;
    if (!open_) return;
    below_ = new RunMembersView(target_);
    for (const Activity& member : run.members) {
        MemberLine line;
        const std::string title = SessionLog::callTitle(member);
        const bool bySummary = !team && member.summary && !member.summary->empty();
        // A team member shows its title, unless that is merely the tool name, in which case the
        // rest of the call is more telling. Other members prefer a non-empty summary and fall back
        // to the call without its tool name, set in the smaller monospaced face.
        std::string text =
            team        ? (member.toolName && title == *member.toolName ? withoutToolName(member) : title)
            : bySummary ? *member.summary
                        : withoutToolName(member);
        TextLabel::Style style{.points = team || bySummary ? 11.0 : 10.0,
                               .monospaced = !team && !bySummary,
                               .colour = &palette::label()};
        style.lines.truncation = TextLabel::Truncation::middle;
        line.text = new TextLabel(shortenedTitle(text), style, below_);
        const Status memberStatus = statusOf(member, context_.now);
        line.status =
            new TextLabel(memberStatus.text,
                          {.points = 10, .colour = memberStatus.colour, .alignment = Qt::AlignRight}, below_);
        if (team && context_.head) {
            line.head = new PixelImageView(below_);
            line.head->setImage(context_.head);
        }
        memberLines_.push_back(line);
    }
}

void LogLineView::buildProse(const Activity& prose) {
    makeTarget(prose.text);
    const bool said = prose.kind == Activity::Kind::said;
    if (said && context_.head) {
        auto* head = new PixelImageView(target_);
        head->setImage(context_.head);
        proseMark_ = head;
    } else {
        // Takes the place of the head when the text was not said or no image is available. layOut
        // tells the two apart by their type to size them.
        proseMark_ =
            new PixelSymbolView(said ? "text.bubble" : "arrow.turn.down.right", *context_.quiet, target_);
    }
    proseMark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    TextLabel::Style style =
        said ? TextLabel::Style{.points = context_.style == LogStyle::rail ? 11.5 : 11,
                                .colour = &palette::label()}
             : TextLabel::Style{.points = 10, .monospaced = true, .colour = &palette::tertiaryLabel()};
    // This is only a starting value; layOut sets the real cap through wrappedHeight, depending on
    // style and open flag.
    style.lines.lineCap = 0;
    prose_ = new TextLabel(prose.text, style, target_);
    prose_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LogLineView::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    if (cursorMark_) cursorMark_->setVisible(selected);
    update();
}

// Renews the status of a live call and tells whether it changed. Only an elapsed time can differ
// between calls, since "waiting" and "running" do not depend on `now`. The row itself is this
// line's own copy, so a call that has since finished needs a new line.
bool LogLineView::refresh(Date now) {
    const auto* call = row_.as<SessionLog::Call>();
    if (!call || !call->activity.isLive || !status_) return false;
    const Status status = statusOf(call->activity, now);
    if (status.text == statusText()) return false;
    status_->setText(status.text);
    status_->setColour(*status.colour);
    // A longer or shorter status shifts the title's right limit, so the first line is placed
    // again. The details below do not move.
    layoutFirstLine(width());
    return true;
}

// Places the first line from the right edge inwards and gives the title what remains, then returns
// the height including equal padding above and below. In a pane 300 wide with a status of 40, the
// status starts at 256 and the title may reach 248, so from x = 24 it has up to 224. Rows without
// title, status and mark return 0.
int LogLineView::layoutFirstLine(int w) {
    if (!title_ || !status_ || !mark_) return 0;
    const int t = context_.style == LogStyle::card ? 2 : 4;
    const int h = cellHeight(title_, 14);
    if (cursorMark_) cursorMark_->setGeometry(0, t + 1, cellWidth(cursorMark_), cellHeight(cursorMark_, 13));
    mark_->move(markLead(), context_.style == LogStyle::rail ? t + 1 : t + roundOf((h - 8) / 2.0));
    const int m = statusText().empty() ? 0 : cellWidth(status_);
    status_->setGeometry(w - 4 - m, t + 1, m, cellHeight(status_, 13));
    int r = w - 4 - m - (m > 0 ? 8 : 0);
    if (heads_) {
        // The heads sit left of the status and push the title's limit further in: with the limit
        // at 248 and heads 38 wide, they start at 210 and the title ends by 204.
        heads_->move(r - heads_->width(), t - 1);
        r = heads_->x() - 6;
    }
    const int x = textColumnX();
    title_->setGeometry(x, t, std::min(std::max(r - x, 0), cellWidth(title_)), h);
    int bottom = t + h;
    if (operation_) {
        operation_->setGeometry(x, bottom + 1, std::max(w - x - 4, 0), cellHeight(operation_, 13));
        // A Qt rectangle's bottom is its last row inside, so adding 1 gives the first free row.
        bottom = operation_->geometry().bottom() + 1;
    }
    return bottom + t;
}

// Places the row's contents for a width and returns the height needed. It does not resize the
// line, so the caller has to apply the result.
int LogLineView::layOut(int w) {
    int height = 0;
    if (row_.as<SessionLog::Divider>()) {
        const int lw = cellWidth(turnLabel_);
        const int lh = cellHeight(turnLabel_, 13);
        // The label is centred and the rules fill both sides with a gap of 6. With w = 300 and a
        // label of 100 by 13, lx is 100, the left rule is 94 wide and the right one runs from 206
        // for another 94, both at y = 9.
        const int lx = static_cast<int>(std::floor((w - lw) / 2.0));
        turnLabel_->setGeometry(lx, 3, lw, lh);
        const int mid = static_cast<int>(std::floor(3 + lh / 2.0));
        hairlines_[0]->setGeometry(0, mid, std::max(lx - 6, 0), 1);
        hairlines_[1]->setGeometry(lx + lw + 6, mid, std::max(w - lx - lw - 6, 0), 1);
        height = lh + 4;
    } else if (row_.as<SessionLog::Folded>()) {
        const int H = context_.style == LogStyle::rail ? 26 : 22;
        const auto centred = [&](QWidget* view, int x, int width) {
            const int vh = view->sizeHint().height();
            view->setGeometry(x, roundOf((H - vh) / 2.0), width, vh);
        };
        if (cursorMark_) centred(cursorMark_, 0, cellWidth(cursorMark_));
        centred(turnChip_, markLead(), cellWidth(turnChip_) + 8);
        const int aw = cellWidth(turnAction_);
        centred(turnAction_, w - 6 - aw, aw);
        const int sx = turnChip_->geometry().right() + 1 + 6;
        // The action and the chip keep their full widths; the summary gets the space between them,
        // down to zero on a narrow line.
        centred(turnLabel_, sx, std::max(w - 6 - aw - 8 - sx, 0));
        firstLineHeight_ = H;
        height = H;
    } else if (prose_) {
        const int lead = context_.style == LogStyle::pane ? 14 : context_.style == LogStyle::rail ? 16 : 3;
        if (dynamic_cast<PixelImageView*>(proseMark_))
            proseMark_->setGeometry(lead, 2, 16, 16);
        else
            proseMark_->setGeometry(lead + 2, 4, 12, 12);
        // The text starts 22 after the lead: 16 for the head and 6 as gap. The smaller symbol
        // above is centred in that same 16-point square.
        const int tw = std::max(w - (lead + 22) - 2, 1);
        const int lines = open_ ? 14 : context_.style == LogStyle::card ? 2 : 3;
        int th = wrappedHeight(*prose_, lines, tw);
        // Text that is not yet final keeps a floor of 28, so a 14-point line still makes the row
        // 28 + 4 = 32 high.
        if (!row_.as<SessionLog::Prose>()->activity.isFinal) th = std::max(th, 28);
        prose_->setGeometry(lead + 22, 2, tw, th);
        firstLineHeight_ = th + 4;
        // The row never gets lower than the 16-point mark plus its margins, even when one line of
        // text is shorter.
        height = std::max(th, 16) + 4;
    } else {
        const int first = layoutFirstLine(w);
        firstLineHeight_ = first;
        height = first;
        const int x = textColumnX();
        const int W = std::max(w - x - 2, 1);
        // Member lines exist only for an open run, so this test separates runs from calls, whose
        // insets follow below.
        if (below_ && !memberLines_.empty()) {
            int y = 0;
            for (const MemberLine& line : memberLines_) {
                const int th = cellHeight(line.text, 14);
                const int sw = cellWidth(line.status);
                int tx = 9;
                if (line.head) {
                    line.head->setGeometry(9, y, 16, 16);
                    tx = 31;
                }
                line.status->setGeometry(W - sw - 2, y + 1, sw, th);
                line.text->setGeometry(tx, y + 1, std::max(W - sw - 10 - tx, 0), th);
                y += (line.head ? std::max(th, 16) : th) + 3;
            }
            // The last row's gap is taken off again. Two rows of 14 without heads leave y at 34
            // and a height of 31.
            below_->setGeometry(x, first + 2, W, std::max(y - 3, 0));
            height = below_->geometry().bottom() + 1 + 3;
        } else if (below_ && context_.style == LogStyle::card) {
            TextLabel* piece = insetPieces_.front();
            const int ph = cellHeight(piece, 14);
            piece->setGeometry(7, 3, std::max(W - 14, 0), ph);
            below_->setGeometry(x, first + 1, W, ph + 6);
            height = below_->geometry().bottom() + 1 + 2;
        } else if (below_) {
            int y = 5;
            for (TextLabel* piece : insetPieces_) {
                const int ph = wrappedHeight(*piece, 16, W - 14);
                piece->setGeometry(7, y, W - 14, ph);
                y += ph + 3;
            }
            // Pieces of 13 and 26 leave y at 50, giving 50 - 3 + 5 = 52 with a margin of 5 at both
            // ends. No pieces at all is possible for a live one-line call with a detail and
            // nothing else to show; the inset is then 7 high.
            const int insetHeight = insetPieces_.empty() ? 7 : y - 3 + 5;
            below_->setGeometry(x, first + 3, W, insetHeight);
            height = below_->geometry().bottom() + 1 + 2;
        }
    }
    // The target covers the whole line from its origin, which is why its children can be placed in
    // the line's own coordinates.
    if (target_) target_->setGeometry(0, 0, w, height);
    update();
    return height;
}

// Null for dividers, folded turns and prose, which have no title label.
QWidget* LogLineView::titleView() const {
    return title_;
}

// Reads the label back instead of keeping a second copy; rows without a status label give an empty
// string.
std::string LogLineView::statusText() const {
    return status_ ? status_->text().toStdString() : std::string();
}
std::string LogLineView::titleText() const {
    return title_ ? title_->text().toStdString() : std::string();
}
std::string LogLineView::turnText() const {
    return turnLabel_ ? turnLabel_->text().toStdString() : std::string();
}

// Calls fill only the pieces and runs only the member lines, so one of the loops finds nothing. A
// closed row gives an empty list, and member statuses are left out.
std::vector<std::string> LogLineView::detailTexts() const {
    std::vector<std::string> texts;
    for (const TextLabel* piece : insetPieces_) texts.push_back(piece->text().toStdString());
    for (const MemberLine& line : memberLines_) texts.push_back(line.text->text().toStdString());
    return texts;
}

void LogLineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto fill = [&](const QRectF& area, const QColor& colour, double alpha) {
        QColor tinted = colour;
        tinted.setAlphaF(static_cast<float>(alpha));
        QPainterPath shape;
        shape.addRoundedRect(area, 5, 5);
        painter.fillPath(shape, tinted);
    };
    // Calls and runs are tinted over the first line only, leaving open details untinted. The
    // height comes from the last layOut.
    const QRectF first(0, 0, width(), firstLineHeight_);
    if (row_.as<SessionLog::Folded>()) {
        // A folded turn always has a faint background, and selection only makes it stronger.
        fill(QRectF(rect()), palette::label().in(this), selected_ ? 0.09 : 0.04);
        return;
    }
    if (!row_.as<SessionLog::Call>() && !row_.as<SessionLog::Run>()) return;
    // Selection wins over the live tint, so a selected running call shows the selection colour
    // alone.
    if (selected_)
        fill(first, palette::label().in(this), 0.07);
    else if (live_)
        fill(first, palette::caution().in(this), 0.08);
    if (failedOutline_) {
        QColor edge = palette::negative().in(this);
        edge.setAlphaF(0.35f);
        QPainterPath shape;
        // Moving the edges in by half a point keeps the whole 1-point stroke inside the line,
        // where it would otherwise be clipped. It is drawn after the tint, so both can show
        // together.
        shape.addRoundedRect(first.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(shape);
    }
}

}  // namespace glim::app
