/*
 * Exercises the widgets that show the handoff of a finished session: the report body, the pager,
 * the action row and the clear confirmation. A test builds a record, passes it to one of the make
 * functions, puts the returned widgets into a Column and then looks for labels by exact text or
 * clicks buttons found by title. Ages are measured from one fixed instant, and the fixture pins
 * locale and time zone, so expected times can be plain literals. The last test draws the reader's
 * states to pictures, light and dark.
 */
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using namespace std::chrono;
using State = AwayHandoff::State;

// Reads the calendar parts as UTC, because sys_days counts from the system clock's epoch with no
// zone. Nothing here rejects an impossible day: 31 February would roll over to 3 March.
Date utc(int y, unsigned m, unsigned d, int hour, int minute) {
    return Date::fromSystemClock(sys_days(year(y) / month(m) / day(d)) + hours(hour) + minutes(minute));
}

// The clock of every test here. Two hours back is 14:05 the same day and twenty hours back is
// 20:05 on 4 January, so moving this instant breaks the literal times expected below.
const Date now = utc(2027, 1, 5, 16, 5);

// The default record belongs to a closed episode: started five hours before now, finished two
// hours before and closed one minute before. Tests that need an open episode reset
// episodeClosedAt. A missing summary and an empty one are different inputs, so the default is
// nullopt, not "".
AwayHandoff record(State state, std::optional<std::string> summary = std::nullopt, OwedWork owed = {}) {
    AwayHandoff made{.harness = {.displayName = "Claude Code"},
                     .repository = "file:///work/glim",
                     .title = "Fix the login form",
                     .completedAt = now.advanced(-2 * 3600),
                     .episodeStartedAt = now.advanced(-5 * 3600),
                     .episodeClosedAt = now.advanced(-60),
                     .state = state,
                     .summary = std::move(summary),
                     .owed = std::move(owed)};
    return made;
}

// Every view in one column, owned by a host that a test can walk.
struct Column {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();

    // Adding a view to the layout makes it a child of the host, so the host deletes it when the
    // Column goes. A view passed in must not have another owner.
    explicit Column(const std::vector<QWidget*>& views) {
        auto* layout = new QVBoxLayout(host.get());
        for (QWidget* view : views) layout->addWidget(view);
        // The size hint is read after the views are in the layout; read earlier, it would give the
        // height of an empty column.
        host->resize(520, host->sizeHint().height());
    }

    // The search goes through the whole tree below the host, so labels nested inside boxes and
    // rows count too. Visibility is not looked at: a hidden label would also be listed.
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const TextLabel* label : host->findChildren<TextLabel*>())
            result.push_back(label->text().toStdString());
        return result;
    }
    // Matches a label's whole text, not a part of it, so an expectation has to spell out the
    // complete line, including its separators.
    bool shows(const std::string& text) const {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Gives the first button with exactly this title, or null when there is none; several tests
    // use the null to show that a button is absent. "Clear handoff" and "Clear handoff…" are
    // different titles.
    PaneButton* button(const QString& title) const {
        for (PaneButton* made : host->findChildren<PaneButton*>())
            if (made->text() == title) return made;
        return nullptr;
    }
};

class HandoffReaderTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is made. The locale and zone are set
    // because makeHandoffBody is handed neither, while the tests expect times such as "2:05 PM"
    // whatever machine they run on.
    void SetUp() override {
        glim::testing::qtApplication();
        environment_.set("LC_ALL", "en_US.UTF-8");
        environment_.set("TZ", "UTC");
    }
    // A member, so it lives exactly as long as one test: GoogleTest makes a new fixture object for
    // each.
    glim::testing::ScopedEnvironment environment_;
};

TEST_F(HandoffReaderTest, FinishTimesTellTheDayOnlyWhenItIsNotToday) {
    const auto utcZone = TimeZone::named("UTC");
    EXPECT_EQ(finishTimeText(utc(2027, 1, 5, 14, 5), now, "en_GB", utcZone), "14:05");
    EXPECT_EQ(finishTimeText(utc(2027, 1, 4, 14, 5), now, "en_GB", utcZone), "04/01/2027, 14:05");
    // The space before PM is U+202F, a narrow no-break space. An ordinary space in the expected
    // text would make the comparison fail.
    EXPECT_EQ(finishTimeText(utc(2027, 1, 4, 14, 5), now, "en_US", utcZone), "1/4/27, 2:05\u202fPM");
    // Neither value can be placed on a calendar: one is not a number, the other lies far beyond
    // any year. The expected answer is an empty string, which lets the caller leave the time out.
    for (double seconds : {std::numeric_limits<double>::quiet_NaN(), 1e300})
        EXPECT_EQ(finishTimeText(Date{seconds}, now, "en_GB", utcZone), "");
}

TEST_F(HandoffReaderTest, TheMetaLineSaysWhenTheSessionFinished) {
    struct Case {
        // Seconds before now at which the session finished.
        double ago;
        const char* expected;
    };
    // Thirty seconds back is 16:04:30, shown as 4:04, so the minute is cut and not rounded. Twenty
    // hours back is less than a day ago but falls on 4 January, so the date appears: the calendar
    // day decides, not the elapsed time.
    const Case cases[] = {
        {30, "Claude Code · glim · finished just now, at 4:04\u202fPM"},
        {2 * 3600, "Claude Code · glim · finished 2h ago, at 2:05\u202fPM"},
        {20 * 3600, "Claude Code · glim · finished 20h ago, at 1/4/27, 8:05\u202fPM"},
    };
    for (const Case& c : cases) {
        AwayHandoff shown = record(State::ready, "done");
        shown.completedAt = now.advanced(-c.ago);
        Column column(makeHandoffBody(shown, {}, now));
        EXPECT_TRUE(column.shows(c.expected)) << c.expected;
    }
    AwayHandoff bad = record(State::ready, "done");
    // This instant lies ahead of now, and the age is still expected to read "just now".
    bad.completedAt = Date{1e300};
    bad.title.reset();
    bad.repository = "file:///";
    Column column(makeHandoffBody(bad, {}, now));
    // Without a folder the title is empty and the line names no repository; a date the calendar
    // cannot place drops the time, not the report.
    EXPECT_TRUE(column.shows("Claude Code · unknown repo · finished just now"));
    EXPECT_TRUE(column.shows("done"));
}

// A Changed section that parses as file names gets a count and one row for each name:
// "src/login/form.ts, docs/" gives "2 files" and two rows. Check items lose their dash and gain a
// bullet followed by two spaces.
TEST_F(HandoffReaderTest, AReportWithHeadingsShowsItsSections) {
    const std::string report =
        "Completed: rewrote the form\nChanged: src/login/form.ts, docs/\nChecks:\n- unit tests pass\n- lint "
        "clean\n"
        "Unresolved: the captcha still fails";
    Column column(makeHandoffBody(record(State::ready, report), {}, now));
    for (const char* expected :
         {"COMPLETED", "rewrote the form", "CHANGED", "2 files", "src/login/form.ts", "docs/", "CHECKS",
          "•  unit tests pass", "•  lint clean", "UNRESOLVED", "the captcha still fails"})
        EXPECT_TRUE(column.shows(expected)) << expected;

    // Here the Changed section is a sentence, not a list of names, so it is shown as prose under
    // its heading. "Unresolved: none" is replaced by a full sentence.
    Column prose(
        makeReportViews("Completed: x\nChanged: I reworked the parser and its tests\nUnresolved: none"));
    EXPECT_TRUE(prose.shows("CHANGED"));
    EXPECT_TRUE(prose.shows("I reworked the parser and its tests"));
    EXPECT_TRUE(prose.shows("Nothing left unresolved."));
    // The leading space catches both "1 file" and "2 files", so no count of either form may stand
    // beside prose.
    for (const std::string& text : prose.texts()) EXPECT_EQ(text.find(" file"), std::string::npos) << text;

    // One heading is not enough to split a report. The whole text stays in a single label, with
    // the heading still in it.
    Column single(makeReportViews("Completed: one heading only"));
    EXPECT_EQ(single.texts(), (std::vector<std::string>{"Completed: one heading only"}));
}

TEST_F(HandoffReaderTest, AChangedFileRowKeepsTheFileNameWhenCut) {
    // The row comes back without a parent, so the test has to own it.
    auto row =
        std::unique_ptr<QWidget>(makeChangedFileRow("very/long/directory/path/to/the/component/file.cpp"));
    // The cast is unchecked and holds only while makeChangedFileRow returns the TextLabel itself
    // and not a box around one.
    auto* label = static_cast<TextLabel*>(row.get());
    // The path is far too long for this width, so it must be cut. The cut belongs at the front:
    // the line starts with the ellipsis and still ends in file.cpp, the part that tells files
    // apart.
    const QStringList lines = label->linesAt(120);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().startsWith(QString::fromUtf8("…"))) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().endsWith("file.cpp")) << lines.front().toStdString();
    // A path that ends in a slash has no file name after it; the text must still be the whole
    // path.
    auto slash = std::unique_ptr<QWidget>(makeChangedFileRow("docs/guides/"));
    EXPECT_EQ(static_cast<TextLabel*>(slash.get())->text().toStdString(), "docs/guides/");
}

TEST_F(HandoffReaderTest, DeclinedWorkOffersACopyOfEachOperationAndSaysWhy) {
    std::vector<std::string> copied;
    // One operation that the classifier has a finding for and one that it has none for, so both
    // kinds of row are built.
    const OwedWork owed{.deniedOperations = {"git push --force origin main", "ls"}, .declinedQuestions = 2};
    HandoffReaderActions actions{.copyText = [&](const std::string& text) { copied.push_back(text); }};
    Column column(makeHandoffBody(record(State::ready, "done", owed), actions, now));
    EXPECT_TRUE(column.shows("DECLINED BY GLIM WHILE AWAY"));
    EXPECT_TRUE(column.shows("git push --force origin main"));
    EXPECT_TRUE(column.shows("2 questions went unanswered"));
    // The expected sentence is taken from the classifier, so a change of its wording does not
    // break this test. The check for "ls" further down confirms that the second operation really
    // is the one without a reason.
    const auto reason = RiskClassifier().commandFinding("git push --force origin main");
    ASSERT_TRUE(reason);
    EXPECT_TRUE(column.shows(reason->reason));
    EXPECT_FALSE(RiskClassifier().commandFinding("ls"));
    // Looked up by object name, so other buttons in the body are not counted. They are clicked in
    // reverse order: getting "ls" first proves that each button copies its own operation and not
    // simply the next one.
    const auto copies = column.host->findChildren<PaneButton*>("declinedCopy");
    ASSERT_EQ(copies.size(), 2);
    copies[1]->click();
    copies[0]->click();
    EXPECT_EQ(copied, (std::vector<std::string>{"ls", "git push --force origin main"}));

    // With no operations and a null copy callback the box must still build. A count of one also
    // takes the singular form.
    Column one(std::vector<QWidget*>{makeDeclinedWorkBox({}, 1, nullptr)});
    EXPECT_TRUE(one.shows("1 question went unanswered"));
}

TEST_F(HandoffReaderTest, EachStateSaysWhatThereIsToRead) {
    Column preparing(makeHandoffBody(record(State::preparing), {}, now));
    EXPECT_TRUE(preparing.shows("The session finished. Its report will appear here when ready."));
    EXPECT_TRUE(preparing.shows("WRITING…"));
    // The summary is present but empty, which gets its own sentence instead of a blank report.
    Column empty(makeHandoffBody(record(State::ready, ""), {}, now));
    EXPECT_TRUE(empty.shows("The handoff came back without readable text."));
    Column lastReply(makeHandoffBody(record(State::unavailable, "my last words"), {}, now));
    EXPECT_TRUE(lastReply.shows("This session did not write a handoff. Below is its last reply instead."));
    EXPECT_TRUE(lastReply.shows("ITS LAST REPLY"));
    EXPECT_TRUE(lastReply.shows("my last words"));
    // Unavailable with a reason and no summary: the reason is shown, and the heading for a last
    // reply must not appear above nothing.
    AwayHandoff reasoned = record(State::unavailable);
    reasoned.unavailableReason = "The session ended.";
    Column reason(makeHandoffBody(reasoned, {}, now));
    EXPECT_TRUE(reason.shows("The session ended."));
    EXPECT_FALSE(reason.shows("ITS LAST REPLY"));
}

TEST_F(HandoffReaderTest, TheWatchBlockNeedsWatchAndUsesTheLetterFactory) {
    AwayHandoff withLetter = record(State::ready, "done");
    // A default letter is enough, because these checks depend on whether a letter is present and
    // not on what it holds.
    withLetter.watchLetter = WatchLetter{};
    AwayHandoff withReason = record(State::ready, "done");
    withReason.watchUnavailableReason = "Watch was off.";

    std::vector<std::string> made;
    // Stands in for the real letter view and notes each call. It reads the title without a check,
    // which record() makes possible by setting one. The label it returns has no parent until a
    // Column adopts it.
    HandoffLetterViewFactory factory = [&](const WatchLetter&, const AwayHandoff& shown, bool hasAction,
                                           std::function<void(const std::string&)>, std::function<void()>) {
        made.push_back(*shown.title + (hasAction ? " with action" : ""));
        return new TextLabel("the letter", {});
    };
    // With showsWatch off neither the letter nor the reason may appear, and the factory must not
    // even be called, as the empty list confirms.
    Column hidden(makeHandoffBody(withLetter, {.showsWatch = false, .letterView = factory}, now));
    Column hiddenReason(makeHandoffBody(withReason, {.showsWatch = false, .letterView = factory}, now));
    EXPECT_TRUE(made.empty());
    EXPECT_FALSE(hidden.shows("the letter"));
    EXPECT_FALSE(hiddenReason.shows("WATCH"));

    // Setting letterAction is what makes hasAction true, hence "with action". Comparing the whole
    // list also proves that the factory ran exactly once.
    Column letter(
        makeHandoffBody(withLetter, {.letterAction = [] {}, .showsWatch = true, .letterView = factory}, now));
    EXPECT_EQ(made, (std::vector<std::string>{"Fix the login form with action"}));
    EXPECT_TRUE(letter.shows("the letter"));
    // A letter without a factory cannot be drawn, so the heading is left out as well.
    Column noFactory(makeHandoffBody(withLetter, {.showsWatch = true}, now));
    EXPECT_FALSE(noFactory.shows("WATCH"));
    Column reason(makeHandoffBody(withReason, {.showsWatch = true, .letterView = factory}, now));
    EXPECT_TRUE(reason.shows("WATCH"));
    EXPECT_TRUE(reason.shows("Watch was off."));
}

TEST_F(HandoffReaderTest, ThePagerStepsOnlyWhereThereIsAReport) {
    struct Case {
        // The index counts from zero and the label from one: index 1 of 3 reads "2 of 3".
        std::size_t index, count;
        bool previous, next;
    };
    for (const Case& c : {Case{0, 1, false, false}, Case{1, 3, true, true}, Case{0, 3, false, true},
                          Case{2, 3, true, false}}) {
        std::vector<int> steps;
        Column pager(
            std::vector<QWidget*>{makeHandoffPager(c.index, c.count, [&](int s) { steps.push_back(s); })});
        EXPECT_TRUE(pager.shows(std::to_string(c.index + 1) + " of " + std::to_string(c.count)));
        EXPECT_EQ(pager.button("‹ Previous")->isEnabled(), c.previous);
        EXPECT_EQ(pager.button("Next ›")->isEnabled(), c.next);
        // Clicking a disabled button does nothing in Qt, so both can be clicked in each case. At
        // index 0 of 3 only the second click arrives and steps is {1}.
        pager.button("‹ Previous")->click();
        pager.button("Next ›")->click();
        std::vector<int> expected;
        if (c.previous) expected.push_back(-1);
        if (c.next) expected.push_back(1);
        EXPECT_EQ(steps, expected);
    }
}

TEST_F(HandoffReaderTest, TheClearHintAndButtonFollowTheRecord) {
    AwayHandoff open = record(State::ready, "done");
    // The report is ready, but its episode has not closed, and that alone must keep the button
    // disabled.
    open.episodeClosedAt.reset();
    AwayHandoff letter = record(State::ready, "done");
    letter.watchLetter = WatchLetter{};
    const OwedWork owed{.declinedQuestions = 1};
    struct Case {
        const char* name;
        AwayHandoff shown;
        // Expected twice: as a visible label and as the button's accessible description, so a
        // screen reader gives the same explanation.
        const char* hint;
        const char* title;
        bool enabled;
    };
    // The hint follows what would be lost. An unread letter is named and adds an ellipsis to the
    // title; declined work is said to remain. An open episode or a report still being written
    // disables the button and explains the wait.
    const Case cases[] = {
        {"episode open", open, "You can clear this handoff once it arrives.", "Clear handoff", false},
        {"still written", record(State::preparing), "You can clear this handoff once it arrives.",
         "Clear handoff", false},
        {"unread letter", letter, "Deletes the saved handoff and its unread Watch letter.", "Clear handoff…",
         true},
        {"nothing owed", record(State::ready, "done"), "Deletes the saved handoff only.", "Clear handoff",
         true},
        {"owed work", record(State::ready, "done", owed),
         "Deletes the saved handoff. Declined work stays outstanding.", "Clear handoff", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int clears = 0;
        // No callbacks are given for resuming or for the folder, which is why the checks at the
        // end of the loop expect neither button.
        Column row(std::vector<QWidget*>{makeHandoffActions(c.shown, {}, [&] { ++clears; })});
        EXPECT_TRUE(row.shows(c.hint));
        PaneButton* clear = row.button(QString::fromUtf8(c.title));
        ASSERT_TRUE(clear);
        EXPECT_EQ(clear->isEnabled(), c.enabled);
        EXPECT_EQ(clear->accessibleDescription().toStdString(), c.hint);
        clear->click();
        EXPECT_EQ(clears, c.enabled ? 1 : 0);
        EXPECT_FALSE(row.button("Copy resume"));
        EXPECT_FALSE(row.button("Open folder"));
    }
    // The resume button is tested with both halves present, an invocation in the record and a
    // callback in the actions.
    AwayHandoff resumable = record(State::ready, "done");
    resumable.resume = ResumeInvocation{.executable = "claude"};
    int copies = 0;
    Column both(std::vector<QWidget*>{
        makeHandoffActions(resumable, {.copyResume = [&] { ++copies; }, .openFolder = [] {}}, [] {})});
    both.button("Copy resume")->click();
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(both.button("Open folder"));
}

TEST_F(HandoffReaderTest, TheConfirmationSaysWhatClearingDeletes) {
    AwayHandoff letter = record(State::ready, "done");
    letter.watchLetter = WatchLetter{};
    const AwayHandoff owing = record(State::ready, "done", OwedWork{.declinedQuestions = 1});
    const AwayHandoff plain = record(State::ready, "done");
    struct Case {
        std::vector<AwayHandoff> records;
        // How many reports are still being written and therefore stay behind.
        std::size_t staying;
        bool failed;
        const char* message;
        const char* confirm;
    };
    // With a single record the staying count leaves the message unchanged, as the second case
    // shows with 2. With three records, one letter, one owing and one staying, the sentences add
    // up: the count, "1 unread Watch letter", "One report is" and the declined work. A failure
    // replaces the message and turns the button into "Retry".
    const Case cases[] = {
        {{plain},
         0,
         false,
         "Delete this handoff from this Away period? This can’t be undone.",
         "Clear handoff"},
        {{plain},
         2,
         false,
         "Delete this handoff from this Away period? This can’t be undone.",
         "Clear handoff"},
        {{plain}, 0, true, "Couldn’t clear this handoff. Nothing was deleted.", "Retry"},
        {{plain, letter, owing},
         1,
         false,
         "Delete 3 handoffs from this Away period? This can’t be undone. Includes 1 unread Watch letter. One "
         "report "
         "is still being written and will stay. Declined work stays outstanding.",
         "Clear 3 handoffs"},
        {{letter, letter},
         2,
         false,
         "Delete 2 handoffs from this Away period? This can’t be undone. Includes 2 unread Watch letters. 2 "
         "reports "
         "are still being written and will stay.",
         "Clear 2 handoffs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        int cancels = 0, confirms = 0;
        Column row(std::vector<QWidget*>{makeHandoffClearConfirmation(
            c.records, c.staying, c.failed, [&] { ++cancels; }, [&] { ++confirms; })});
        EXPECT_TRUE(row.shows(c.message));
        auto* message = row.host->findChild<TextLabel*>("handoffConfirmation");
        // Compares addresses, not colour values: the style has to point at the palette's own
        // entry, and at nothing in the normal case.
        EXPECT_EQ(message->style().colour, c.failed ? &palette::negative() : nullptr);
        row.button("Cancel")->click();
        row.button(QString::fromUtf8(c.confirm))->click();
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(confirms, 1);
        // The button keeps its warning tone after a failure too, where its title is "Retry".
        EXPECT_EQ(row.button(QString::fromUtf8(c.confirm))->tone(), PaneButton::Tone::caution);
    }
}

TEST_F(HandoffReaderTest, OutsideTextShowsLiterally) {
    // Markup, a right-to-left override that would reverse the text after it, and a bell character.
    // The same string is used as title, report and operation.
    const std::string hostile = "<b>x</b>\u202E\a";
    AwayHandoff shown = record(State::ready, hostile, OwedWork{.deniedOperations = {hostile}});
    shown.title = hostile;
    Column column(makeHandoffBody(shown, {}, now));
    // A QLabel guesses by default whether its text is rich text and would draw the tag as bold, so
    // the body must contain none.
    EXPECT_TRUE(column.host->findChildren<QLabel*>().isEmpty());
    int literal = 0;
    for (const TextLabel* label : column.host->findChildren<TextLabel*>()) {
        const QString text = label->text();
        EXPECT_FALSE(text.contains(QChar(0x202E))) << text.toStdString();
        EXPECT_FALSE(text.contains(QChar('\a'))) << text.toStdString();
        // Compares just the start, since this test does not fix what takes the place of the two
        // control characters.
        if (text.startsWith("<b>x</b>")) ++literal;
        EXPECT_FALSE(label->toolTip().contains(QChar(0x202E))) << label->toolTip().toStdString();
    }
    EXPECT_EQ(literal, 3);  // title, report and declined operation
}

TEST_F(HandoffReaderTest, PicturesOfTheReaderPerState) {
    const std::string report =
        "Completed: rewrote the login form and its validation\nChanged: src/login/form.ts, "
        "src/login/validate.ts\n"
        "Checks:\n- unit tests pass\nUnresolved: the captcha still fails on Safari";
    struct Picture {
        const char* name;
        AwayHandoff shown;
    };
    AwayHandoff unavailable = record(State::unavailable, "The last thing I said.");
    const Picture pictures[] = {
        {"reader-ready",
         record(State::ready, report,
                OwedWork{.deniedOperations = {"git push --force origin main"}, .declinedQuestions = 2})},
        {"reader-preparing", record(State::preparing)},
        {"reader-unavailable", unavailable},
    };
    for (const Picture& picture : pictures) {
        for (bool dark : {false, true}) {
            // The middle of three reports, so the pager is pictured with both buttons enabled.
            std::vector<QWidget*> views{makeHandoffPager(1, 3, [](int) {})};
            for (QWidget* view : makeHandoffBody(picture.shown, {.openFolder = [] {}}, now))
                views.push_back(view);
            views.push_back(makeHandoffActions(picture.shown, {.openFolder = [] {}}, [] {}));
            // The views are listed from top to bottom: pager, body, actions. The Column takes them
            // over and frees them at the end of each round, so they are built anew for light and
            // for dark.
            Column column(views);
            // Narrower than the Column's own 520, so the longer lines have to wrap or be cut in
            // the picture.
            column.host->setFixedWidth(420);
            testing::writePicture(*column.host, "handoff", picture.name, dark);
        }
    }
    // The confirmation after a failed clear is a separate widget, so it gets a picture of its own.
    for (bool dark : {false, true}) {
        Column confirm(std::vector<QWidget*>{makeHandoffClearConfirmation(
            {record(State::ready, "done")}, 0, true, [] {}, [] {})});
        confirm.host->setFixedWidth(420);
        testing::writePicture(*confirm.host, "handoff", "reader-clear-failed", dark);
    }
}

}  // namespace
}  // namespace glim::app
