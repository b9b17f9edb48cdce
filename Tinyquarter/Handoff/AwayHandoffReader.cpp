/*
 * Builds the widgets that show one handoff: its body, its action row, the pager and the
 * confirmation for clearing. makeHandoffBody is the main path, stacking title, meta line, declined
 * work, the report by state and the Watch part, with the smaller functions supplying the pieces.
 * Functions that return a vector hand over widgets without a parent, which the caller must put
 * into a layout. No record is changed here; the buttons only call the functions passed in.
 */
#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"

#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/DateTimeFormatter.hpp"
#include "GlimSystem/Time/LocalDay.hpp"
#include "Tinyquarter/ActivityText/AgoText.hpp"
#include "Tinyquarter/Handoff/AwayHandoffText.hpp"
#include "Tinyquarter/Handoff/HandoffText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/TintedBox.hpp"

#include <QHBoxLayout>
#include <QString>
#include <QVBoxLayout>

#include <utility>

namespace glim::app {

namespace {

TextLabel* label(const std::string& text, double points, const Colour* colour,
                 QFont::Weight weight = QFont::Normal,
                 TextLabel::Truncation truncation = TextLabel::Truncation::tail) {
    return new TextLabel(
        text, {.points = points, .weight = weight, .colour = colour, .lines = {.truncation = truncation}});
}

// Wraps at words over as many lines as the text needs, giving up width before anything else.
TextLabel* noteLabel(const std::string& text, double points, const Colour* colour) {
    auto* made = new TextLabel(text, {.points = points, .colour = colour, .lines = {.lineCap = 0}});
    // Ignored lets the layout squeeze the label below its preferred width, so long text wraps
    // instead of widening the pane.
    made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return made;
}

TextLabel* headingLabel(const std::string& title, const Colour& colour) {
    return label(title, 10.5, &colour, QFont::DemiBold);
}

// makeRowStack gives views with an Expanding policy the spare width, so this pushes what follows
// it to the far end of the row.
QWidget* spacer() {
    auto* made = new QWidget;
    made->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return made;
}

PaneButton* button(const QString& title, std::function<void()> press) {
    auto* made = new PaneButton(title, PaneButton::Size::regular);
    QObject::connect(made, &PaneButton::clicked, made, [press = std::move(press)] {
        // An empty function is allowed and makes the button do nothing; calling it would throw.
        if (press) press();
    });
    return made;
}

// Adds a plain s, so it suits only nouns formed that way: 0 files, 1 file, 2 files.
std::string plural(std::int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The finding of a declined operation. Worked out anew for each box: where a path in it leads can
// change while the program runs.
std::optional<RiskClassifier::Finding> destructiveFinding(const std::string& operation) {
    // The classifier is shared between calls; its answers are not kept.
    static const RiskClassifier classifier;
    return classifier.commandFinding(operation);
}

// A path's directory part and last component; trailing slashes stay with the component.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    // The search starts before the trailing slashes: "src/app/" gives "src/" and "app/", "README"
    // gives an empty directory, and a path of slashes alone is returned whole as the name.
    const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    if (end == 0 || slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

// The row takes ownership of the views through its layout. They must not be null, as each one's
// size policy is read.
QWidget* makeRowStack(const std::vector<QWidget*>& views) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Only Expanding earns a stretch here. Callers whose main view has an Ignored policy set its
    // stretch afterwards.
    for (QWidget* view : views)
        layout->addWidget(view, view->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0,
                          Qt::AlignVCenter);
    return row;
}

// The box becomes the parent of the views, stacked from top to bottom in the given order.
QWidget* makeTintedStack(const Colour* fill, double fillOpacity, const Colour* border, double borderOpacity,
                         const std::vector<QWidget*>& views) {
    auto* box = new TintedBox(fill, fillOpacity, border);
    box->setBorderOpacity(borderOpacity);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    for (QWidget* view : views) layout->addWidget(view);
    return box;
}

std::string finishTimeText(Date date, Date now, std::optional<std::string> locale,
                           std::optional<TimeZone> zone) {
    try {
        const TimeZone in = zone.value_or(TimeZone::current());
        // Compares calendar days, not elapsed hours: at 00:10 a finish at 23:50 the evening before
        // shows its date. One zone serves both the comparison and the formatting, so the two
        // agree.
        const bool today = startOfLocalDay(date, in) == startOfLocalDay(now, in);
        return DateTimeFormatter(
                   today ? DateTimeFormatter::DateStyle::none : DateTimeFormatter::DateStyle::shortDate,
                   DateTimeFormatter::TimeStyle::shortTime, std::move(locale), in)
            .format(date);
    } catch (const Error&) {
        // A stored date the calendar cannot place shows no time rather than no report.
        return {};
    }
}

QWidget* handoffStatePill(int rank) {
    static const char* const words[] = {"Needs you", "Report ready", "No handoff", "Writing…"};
    const Colour& colour = rank == 0   ? palette::caution()
                           : rank == 3 ? palette::accent()
                                       : palette::secondaryLabel();
    // A rank outside 0 to 3 falls back to word 1, "Report ready"; the colour chosen above is then
    // already the secondary one.
    const int index = rank < 0 || rank > 3 ? 1 : rank;
    // Goes through QString so that the UTF-8 text is upper-cased by character, not by byte.
    auto* pill = label(QString::fromUtf8(words[index]).toUpper().toStdString(), 10, &colour, QFont::Bold);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    pill->setObjectName("handoffPill");
    return pill;
}

// `index` counts from zero, so index 0 of 3 reads "1 of 3" with Previous disabled. `step` must
// hold a function: button checks only the wrapper around it.
QWidget* makeHandoffPager(std::size_t index, std::size_t count, std::function<void(int)> step) {
    auto* position =
        label(std::to_string(index + 1) + " of " + std::to_string(count), 11, &palette::secondaryLabel());
    auto* previous = button("‹ Previous", [step] { step(-1); });
    previous->setEnabled(index > 0);
    previous->setObjectName("handoffPrevious");
    auto* next = button("Next ›", [step] { step(1); });
    // Written as a sum because `count - 1` would wrap round for a count of 0.
    next->setEnabled(index + 1 < count);
    next->setObjectName("handoffNext");
    return makeRowStack({position, spacer(), previous, next});
}

QWidget* makeReportBodyLabel(const std::string& text) {
    auto* body = noteLabel(text, 13, nullptr);
    body->setObjectName("handoffReport");
    return body;
}

QWidget* makeSectionHeading(const std::string& title, const std::optional<std::string>& detail,
                            const Colour& colour) {
    // Without a detail the label stands alone; with one, the spacer sets the detail at the far
    // end.
    if (!detail) return headingLabel(title, colour);
    return makeRowStack(
        {headingLabel(title, colour), spacer(), label(*detail, 10.5, &palette::secondaryLabel())});
}

QWidget* makeChangedFileRow(const std::string& path) {
    const auto [directory, name] = splitPath(path);
    auto* row = new TextLabel;
    // Cutting at the head drops directories first and keeps the file name in view.
    row->setStyle({.points = 11, .monospaced = true, .lines = {.truncation = TextLabel::Truncation::head}});
    std::vector<TextLabel::Run> runs;
    // A bare file name has no directory run, so the row starts with the name.
    if (!directory.empty()) runs.push_back({directory, &palette::secondaryLabel(), QFont::Normal, true});
    runs.push_back({name, &palette::label(), QFont::DemiBold, true});
    row->setRuns(std::move(runs));
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->setObjectName("handoffChangedFile");
    return row;
}

std::vector<QWidget*> makeReportViews(const std::string& report) {
    const auto sections = HandoffText::sections(report);
    // A report that does not split into sections is shown whole rather than dropped.
    if (!sections) return {makeReportBodyLabel(report)};
    std::vector<QWidget*> views;
    const Colour& grey = palette::secondaryLabel();
    if (sections->preamble) views.push_back(makeReportBodyLabel(*sections->preamble));
    if (sections->completed) {
        views.push_back(headingLabel("COMPLETED", grey));
        views.push_back(makeReportBodyLabel(*sections->completed));
    }
    if (sections->changed) {
        // A changed section that yields no file list is shown as written, under a heading without
        // a count.
        if (const auto files = HandoffText::changedFiles(*sections->changed)) {
            views.push_back(makeSectionHeading(
                "CHANGED", plural(static_cast<std::int64_t>(files->size()), "file"), grey));
            for (const std::string& file : *files) views.push_back(makeChangedFileRow(file));
        } else {
            views.push_back(headingLabel("CHANGED", grey));
            views.push_back(makeReportBodyLabel(*sections->changed));
        }
    }
    if (sections->checks) {
        views.push_back(headingLabel("CHECKS", grey));
        // One label for each item, so a long item wraps by itself.
        for (const std::string& item : HandoffText::checkItems(*sections->checks))
            views.push_back(makeReportBodyLabel("•  " + item));
    }
    if (sections->unresolved) {
        // A section saying that nothing is open gets a quiet line, which keeps the amber box for
        // things that need attention.
        if (HandoffText::isNothingUnresolved(*sections)) {
            views.push_back(label("Nothing left unresolved.", 12, &grey));
        } else {
            const Colour& amber = palette::caution();
            views.push_back(makeTintedStack(
                &amber, 0.12, &amber, 0.35,
                {headingLabel("UNRESOLVED", amber), makeReportBodyLabel(*sections->unresolved)}));
        }
    }
    return views;
}

// Lists each denied operation with a Copy button, followed by the classifier's reason where it has
// one. An empty list still yields the heading, so the caller decides whether to show the box.
QWidget* makeDeclinedWorkBox(const std::vector<std::string>& deniedOperations, std::int64_t declinedQuestions,
                             std::function<void(const std::string&)> copy) {
    const Colour& red = palette::negative();
    std::vector<QWidget*> views{headingLabel("DECLINED BY GLIM WHILE AWAY", red)};
    for (const std::string& operation : deniedOperations) {
        auto* text = new TextLabel(
            operation,
            {.points = 11.5, .monospaced = true, .lines = {.truncation = TextLabel::Truncation::middle}});
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The row may cut the middle of the command, so the tooltip carries all of it.
        text->setToolTipText(operation);
        // Both are captured by value because the button outlives this call. `copy` is tested
        // inside, since this lambda is itself never empty and passes button's own check.
        auto* copyButton = button("Copy", [copy, operation] {
            if (copy) copy(operation);
        });
        copyButton->setObjectName("declinedCopy");
        auto* row = makeRowStack({text, copyButton});
        // The text's Ignored policy earned it no stretch in makeRowStack, so index 0 is given the
        // spare width here.
        static_cast<QHBoxLayout*>(row->layout())->setStretch(0, 1);
        views.push_back(row);
        if (const auto finding = destructiveFinding(operation))
            views.push_back(label(finding->reason, 11, &red));
    }
    if (declinedQuestions > 0)
        views.push_back(label(plural(declinedQuestions, "question") + " went unanswered", 12, &red));
    auto* box = makeTintedStack(&red, 0.1, &red, 0.35, views);
    box->setObjectName("declinedWork");
    return box;
}

std::vector<QWidget*> makeHandoffBody(const AwayHandoff& record, const HandoffReaderActions& actions,
                                      Date now) {
    std::vector<QWidget*> views;
    auto* title = new TextLabel(handoffs::recordTitle(record),
                                {.points = 17, .weight = QFont::DemiBold, .lines = {.lineCap = 2}});
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setObjectName("handoffTitle");
    views.push_back(title);

    const std::string folder = handoffs::folderName(record.repository);
    const std::string time = finishTimeText(record.completedAt, now);
    // An empty folder name reads "unknown repo", and an empty time drops the ", at" part, so the
    // line holds together either way.
    const std::string line = record.harness.displayName + " · " + (folder.empty() ? "unknown repo" : folder) +
                             " · finished " + agoText(record.completedAt, now) +
                             (time.empty() ? "" : ", at " + time);
    auto* meta = label(line, 12, &palette::secondaryLabel(), QFont::Normal, TextLabel::Truncation::middle);
    meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    meta->setToolTipText(line);
    meta->setObjectName("handoffMeta");
    auto* metaRow = makeRowStack({handoffStatePill(HandoffText::attentionRank(record)), meta});
    // Index 1 is the meta text; the pill keeps its fixed width.
    static_cast<QHBoxLayout*>(metaRow->layout())->setStretch(1, 1);
    views.push_back(metaRow);

    // Placed before the switch so that declined work shows in every state, even while the report
    // is being prepared.
    if (!record.owed.isEmpty())
        views.push_back(makeDeclinedWorkBox(record.owed.deniedOperations, record.owed.declinedQuestions,
                                            actions.copyText));

    // An empty summary counts as none, so no blank report appears.
    const bool hasSummary = record.summary && !record.summary->empty();
    const Colour& grey = palette::secondaryLabel();
    switch (record.state) {
        case AwayHandoff::State::preparing:
            views.push_back(
                noteLabel("The session finished. Its report will appear here when ready.", 12.5, &grey));
            break;
        case AwayHandoff::State::ready:
            if (hasSummary) {
                for (QWidget* view : makeReportViews(*record.summary)) views.push_back(view);
            } else {
                views.push_back(noteLabel("The handoff came back without readable text.", 12.5, &grey));
            }
            break;
        case AwayHandoff::State::unavailable: {
            // In this state a summary is the session's last reply, not a report, so the note says
            // so and the text below is not split into sections.
            const std::string note =
                record.unavailableReason.value_or("This session did not write a handoff.") +
                (hasSummary ? " Below is its last reply instead." : "");
            views.push_back(
                makeTintedStack(&palette::label(), 0.06, nullptr, 0, {noteLabel(note, 12, &grey)}));
            if (hasSummary) {
                views.push_back(headingLabel("ITS LAST REPLY", grey));
                views.push_back(makeReportBodyLabel(*record.summary));
            }
            break;
        }
    }

    if (actions.showsWatch) {
        // A letter takes precedence: the unavailable reason shows only when there is no letter,
        // not when the letter has no view.
        if (record.watchLetter) {
            if (actions.letterView) {
                // The view function may return null, and then nothing is added. The flag tells it
                // whether an action for the letter was supplied.
                if (QWidget* letter =
                        actions.letterView(*record.watchLetter, record, actions.letterAction != nullptr,
                                           actions.copyText, actions.letterAction))
                    views.push_back(letter);
            }
        } else if (record.watchUnavailableReason) {
            views.push_back(headingLabel("WATCH", grey));
            views.push_back(noteLabel(*record.watchUnavailableReason, 12, &grey));
        }
    }
    return views;
}

std::string handoffClearHint(const AwayHandoff& record) {
    // The first match wins, so a record with both an unread letter and declined work gets the
    // letter's hint. Readiness comes first because the Clear button is disabled until then.
    if (!record.isReadyForOwner()) return "You can clear this handoff once it arrives.";
    if (record.hasUnreadWatchLetter()) return "Deletes the saved handoff and its unread Watch letter.";
    if (record.owed.isEmpty()) return "Deletes the saved handoff only.";
    return "Deletes the saved handoff. Declined work stays outstanding.";
}

QWidget* makeHandoffActions(const AwayHandoff& record, const HandoffReaderActions& actions,
                            std::function<void()> clear) {
    std::vector<QWidget*> views;
    // Needs both the record's `resume` and a function to call; with either one absent the row has
    // no such button.
    if (record.resume && actions.copyResume) views.push_back(button("Copy resume", actions.copyResume));
    if (actions.openFolder) {
        auto* open = button("Open folder", actions.openFolder);
        open->setObjectName("handoffOpenFolder");
        views.push_back(open);
    }
    const std::string hint = handoffClearHint(record);
    auto* hintLabel = noteLabel(hint, 11.5, &palette::secondaryLabel());
    // noteLabel takes no alignment, so the style is set again in full with the text aligned right,
    // towards the Clear button that follows.
    hintLabel->setStyle({.points = 11.5,
                         .colour = &palette::secondaryLabel(),
                         .lines = {.lineCap = 0},
                         .alignment = Qt::AlignRight});
    hintLabel->setObjectName("handoffClearHint");
    views.push_back(hintLabel);
    auto* clearButton =
        button(record.hasUnreadWatchLetter() ? "Clear handoff…" : "Clear handoff", std::move(clear));
    clearButton->setObjectName("handoffClear");
    clearButton->setEnabled(record.isReadyForOwner());
    // Gives assistive technology the same consequence that the visible hint states.
    clearButton->setAccessibleDescription(QString::fromStdString(hint));
    views.push_back(clearButton);
    auto* row = makeRowStack(views);
    // Addressed by widget, as its index shifts between 0 and 2 with the optional buttons before
    // it.
    static_cast<QHBoxLayout*>(row->layout())->setStretchFactor(hintLabel, 1);
    return row;
}

QWidget* makeHandoffClearConfirmation(const std::vector<AwayHandoff>& records, std::size_t staying,
                                      bool failed, std::function<void()> cancel,
                                      std::function<void()> confirm) {
    // The records serve only to word the message and the confirm button; what happens next is left
    // to `cancel` and `confirm`.
    const std::string message = handoffs::clearConfirmation(records, staying, failed);
    auto* messageLabel = noteLabel(message, 12, failed ? &palette::negative() : nullptr);
    messageLabel->setObjectName("handoffConfirmation");
    auto* cancelButton = button("Cancel", std::move(cancel));
    cancelButton->setObjectName("handoffCancel");
    auto* confirmButton = button(QString::fromStdString(handoffs::clearConfirmTitle(records.size(), failed)),
                                 std::move(confirm));
    confirmButton->setObjectName("handoffConfirm");
    confirmButton->setTone(PaneButton::Tone::caution);
    // Lets a screen reader announce the full message together with the button.
    confirmButton->setAccessibleDescription(QString::fromStdString(message));
    auto* row = makeRowStack({messageLabel, cancelButton, confirmButton});
    // The message has an Ignored policy too, so it gets the spare width by index while both
    // buttons keep their own.
    static_cast<QHBoxLayout*>(row->layout())->setStretch(0, 1);
    return row;
}

}  // namespace glim::app
