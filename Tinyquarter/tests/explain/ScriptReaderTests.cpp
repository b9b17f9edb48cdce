/*
 * Tests the script reader window by itself, without a queue or an explain controller. contentOf
 * builds what it shows, and ReaderWorld supplies the clock, timers, screens and stored defaults,
 * and logs each callback by name in calls. Most checks send a key or call a method, then compare
 * that log or read the widgets. The rest deal with the window: where it is placed, how it shrinks
 * on short screens, and how its parts are drawn. A world must outlive its readers, because they
 * hold pointers and callbacks into it.
 */
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/ScriptReader/ScriptReaderController.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/TextContrast.hpp"
#include "Tinyquarter/tests/explain/ExplainTesting.hpp"

#include <filesystem>

#include <QAbstractButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QWindow>

namespace glim::app {
namespace {

using testing::approvalItem;
using Finding = ScriptExplanation::Finding;
using Kind = Finding::Kind;

// Gives the stroke of one typed character with no modifier unless one is passed; escape and the
// arrows use named keys instead.
KeyStroke letter(char typed, KeyStroke::Modifiers held = {}) {
    return {.named = KeyStroke::Named::other, .modifiers = held, .characters = std::string(1, typed)};
}

// Three lines, the middle one long enough to be cut into three parts.
ScriptSource fiveParts() {
    // The middle line is 7 + 230 + 2 = 239 characters. The rows are then 1 for the import, 2 to 4
    // for the print and 5 for the rmtree, and the findings below count these rows, not source
    // lines.
    return ScriptSource("import shutil\nprint('" + std::string(230, 'x') + "')\nshutil.rmtree('build')",
                        "Python heredoc", true);
}

ScriptExplanation explanation() {
    return testing::explanationOf("Deletes build/ after printing.",
                                  {{Kind::deletes, {5}, "Removes the build folder."},
                                   {Kind::runs, {2, 40}, "Prints a long line."},
                                   {Kind::reads, {1}, "Imports shutil."}},
                                  {"Whether build/ holds anything you need."});
}

// The item defaults to a low-risk approval of the heredoc, whatever source is given, so the source
// and the item's command need not match.
ScriptReaderController::Content contentOf(ScriptSource source, std::optional<ScriptExplanation> explained,
                                          bool explainAvailable = false,
                                          QueueItem item = approvalItem(testing::heredoc)) {
    ScriptReaderController::Content content;
    content.item = std::move(item);
    content.source = std::move(source);
    content.explanation = std::move(explained);
    // A provider is named only together with an explanation; a plain reader gets none.
    if (content.explanation) content.provider = testing::claudeProvider();
    content.sessionTitle = "Tidy the build";
    content.repositoryName = "glimagents";
    content.explainAvailable = explainAvailable;
    return content;
}

struct ReaderWorld {
    ReaderWorld() { glim::testing::qtApplication(); }
    // Overwrites the content's clock and timers with the world's own, so a test moves time through
    // the world. The callbacks add a word to calls and do nothing else, which is why a reader
    // stays usable after a decision or a request to explain.
    std::unique_ptr<ScriptReaderController> make(ScriptReaderController::Content content) {
        content.clock = clock;
        content.timers = &timers;
        auto reader = std::make_unique<ScriptReaderController>(std::move(content), placement());
        reader->onBack = [this] { calls.push_back("back"); };
        reader->onClose = [this] { calls.push_back("close"); };
        reader->onExplain = [this] { calls.push_back("explain"); };
        reader->onDecide = [this](const ApprovalDecision& decision) {
            // Whatever isn't an approval is logged as "deny".
            calls.push_back(std::holds_alternative<ApprovalDecision::Approve>(decision.value) ? "approve"
                                                                                              : "deny");
        };
        reader->onDenyWithReason = [this] { calls.push_back("reason"); };
        return reader;
    }
    // The screens are read at the moment of each call, so a test may replace the list between
    // readers. With an empty list the pointer's screen falls back to 1920 by 1080, as front() may
    // not be called on an empty vector.
    ScriptReaderController::Placement placement() {
        return {
            .defaults = &defaults,
            .availableGeometries = [this] { return screens; },
            .pointerScreen = [this] { return screens.empty() ? QRect(0, 0, 1920, 1080) : screens.front(); }};
    }
    // Must stand before defaults, whose file lies in this directory: members are built in the
    // order they are declared and destroyed in reverse.
    glim::testing::TemporaryDirectory home;
    desktop::UserDefaults defaults{home.path("defaults.ini")};
    std::vector<QRect> screens{QRect(0, 0, 1920, 1080)};
    std::vector<std::string> calls;
    // The request waited since 100; the reader opens a minute later.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{160});
    desktop::ManualUiTimers timers;
};

// The wall clock and the timers move on together, a second at a time, as the bar's do.
void pass(ReaderWorld& world, int seconds) {
    for (int step = 0; step < seconds; ++step) {
        // The clock moves first, so that a timer firing in this step already reads the new time.
        world.clock->advance(std::chrono::seconds(1));
        world.timers.advance(1);
    }
}

QBrush backgroundAt(const QTextEdit& view, int position) {
    QTextCursor cursor(view.document());
    // Qt's charFormat() describes the character before the cursor, so this samples the fourth
    // character from position. It reads the format stored in the document; highlights laid over it
    // as extra selections don't appear here.
    cursor.setPosition(position + 4);
    return cursor.charFormat().background();
}

TEST(ScriptReader, TitlesTheScriptByLinesAndPartsAndMarksContinuations) {
    ReaderWorld world;
    const auto reader = world.make(contentOf(fiveParts(), std::nullopt, true));
    // Source lines and rows are counted separately: three lines, of which the middle one fills
    // three rows, make 1 + 3 + 1 = 5 parts.
    EXPECT_EQ(reader->titleText(), "Python heredoc · 3 lines, shown in 5 parts");
    ASSERT_EQ(reader->lineRanges().size(), 5u);
    const QTextDocument& document = *reader->scriptView()->document();
    // Block numbers start at 0, so block 2 is row 3, the second piece of the long line, and
    // carries the arrow. Block 4 is row 5, where a new source line starts, and has none.
    EXPECT_TRUE(document.findBlockByNumber(2).text().startsWith("  3 ↳"))
        << document.findBlockByNumber(2).text().toStdString();
    EXPECT_TRUE(document.findBlockByNumber(4).text().startsWith("  5  shutil"))
        << document.findBlockByNumber(4).text().toStdString();
    // The rows are cut before they reach the view. Wrapping there as well would break a numbered
    // row over several unnumbered ones.
    EXPECT_EQ(reader->scriptView()->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_TRUE(reader->scriptView()->isReadOnly());
    EXPECT_EQ(reader->size(), QSize(720, 760));
    EXPECT_EQ(reader->keyHintText(), "e explain · v back to the card · esc close");
    EXPECT_EQ(reader->noticeText(),
              "Explain sends the command and included scripts to your chosen provider.");

    // A script of one uncut line gets the singular "1 line" and no count of parts, and without a
    // provider to ask there is neither an explain button nor an e in the key hint.
    const auto one = world.make(contentOf(ScriptSource("ls", "Shell command", false), std::nullopt));
    EXPECT_EQ(one->titleText(), "Shell command · 1 line");
    EXPECT_EQ(one->keyHintText(), "v back to the card · esc close");
    EXPECT_EQ(one->explainButton(), nullptr);
}

TEST(ScriptReader, TheWaitCountsOnWhileTheWindowShows) {
    ReaderWorld world;
    const auto reader = world.make(contentOf(ScriptSource("ls", "Shell command", false), std::nullopt));
    const auto wait = [&] { return reader->findChild<TextLabel*>("reader-wait")->text().toStdString(); };
    // The clock starts at 160 and the request dates from 100, so the first text shows 60 seconds.
    EXPECT_EQ(wait(), "waiting 1m 0s");
    EXPECT_EQ(world.timers.armedCount(), 0u) << "nothing moves it on before the window shows";

    reader->show();
    pass(world, 1);
    EXPECT_EQ(wait(), "waiting 1m 1s");
    pass(world, 13);
    EXPECT_EQ(wait(), "waiting 1m 14s");

    reader->hide();
    EXPECT_EQ(world.timers.armedCount(), 0u) << "a hidden reader keeps no timer";
    // Time passes with no timer armed. Then 60 + 1 + 13 + 5 = 79 seconds have gone by, which the
    // reader must show as 1m 19s as soon as it is visible again.
    pass(world, 5);
    reader->show();
    EXPECT_EQ(wait(), "waiting 1m 19s") << "shown again, it reads the wait at once";

    // Past an hour the text changes once a minute, and so does the wake.
    world.clock->advance(std::chrono::seconds(3600));
    reader->hide();
    reader->show();
    EXPECT_EQ(wait(), "waiting 1h 1m");
    ASSERT_EQ(world.timers.pendingDelays().size(), 1u);
    // The wait is now 79 + 3600 = 3679 seconds, or 1h 1m 19s. The next full minute, at 3720, is 41
    // seconds away, and the wake is expected slightly before that.
    EXPECT_NEAR(world.timers.pendingDelays().front(), 40.51, 1e-6);
}

TEST(ScriptReader, KeysActOnlyWithoutModifiersExceptTheArrows) {
    const KeyStroke::Modifiers shift{.shift = true};
    const KeyStroke::Modifiers ctrl{.ctrl = true};
    // Here taken is what handleKey returns and calls is what the callbacks logged. They can
    // differ: an arrow that moves through the findings is taken but logs nothing. The key e
    // depends on explainAvailable, asking for an explanation when it is set and going back when it
    // isn't.
    const struct {
        const char* name;
        bool explained;
        bool explainAvailable;
        KeyStroke key;
        bool taken;
        std::vector<std::string> calls;
    } cases[] = {
        {"y approves", false, true, letter('y'), true, {"approve"}},
        {"n denies", false, true, letter('n'), true, {"deny"}},
        {"r asks for a reason", false, true, letter('r'), true, {"reason"}},
        {"e explains", false, true, letter('e'), true, {"explain"}},
        {"e goes back when nothing is left to explain", true, false, letter('e'), true, {"back"}},
        {"e goes back without a provider", false, false, letter('e'), true, {"back"}},
        {"v goes back", false, true, letter('v'), true, {"back"}},
        {"esc closes", true, false, {.named = KeyStroke::Named::escape}, true, {"close"}},
        {"shift silences a letter", false, true, letter('y', shift), false, {}},
        {"ctrl silences a letter", true, false, letter('v', ctrl), false, {}},
        {"an unbound letter", false, true, letter('q'), false, {}},
        {"arrows without findings", false, true, {.named = KeyStroke::Named::down}, false, {}},
        {"arrows with findings, shift held",
         true,
         false,
         {.named = KeyStroke::Named::down, .modifiers = shift},
         true,
         {}},
    };
    for (const auto& test : cases) {
        // A new world for each case, so that the log holds the calls of one key alone.
        ReaderWorld world;
        auto content = contentOf(fiveParts(), test.explained ? std::optional(explanation()) : std::nullopt,
                                 test.explainAvailable);
        const auto reader = world.make(std::move(content));
        reader->show();
        EXPECT_EQ(reader->handleKey(test.key), test.taken) << test.name;
        EXPECT_EQ(world.calls, test.calls) << test.name;
    }
}

TEST(ScriptReader, ADestructiveCommandIsReviewedOnTheCardAndYIsNotTaken) {
    ReaderWorld world;
    QueueItem item = approvalItem(testing::heredoc);
    item.risk = OperationRisk::destructive;
    const auto reader = world.make(contentOf(fiveParts(), explanation(), false, item));
    // At destructive risk the approve button gives way to "Review on card", and y is left untaken
    // so that no single key approves such a command from the reader. Denying, with or without a
    // reason, stays on offer.
    EXPECT_EQ(reader->decisionTitles(),
              (std::vector<std::string>{"Review on card", "Deny  n", "Deny with reason  r"}));
    EXPECT_FALSE(reader->handleKey(letter('y')));
    EXPECT_TRUE(world.calls.empty());
}

TEST(ScriptReader, TheDecisionRowEndsInsideTheWindowBesideTheNotice) {
    ReaderWorld world;
    QueueItem destructive = approvalItem(testing::heredoc);
    destructive.risk = OperationRisk::destructive;
    // Both risks are laid out because the first button's title differs between them, and with it
    // the width of the row.
    for (const QueueItem& item : {approvalItem(testing::heredoc), destructive}) {
        const auto reader = world.make(contentOf(fiveParts(), explanation(), true, item));
        reader->resize(ScriptReaderController::width, ScriptReaderController::height);
        // The content width leaves 16 at either side: 720 - 32 = 688.
        const QRect content(16, 0, ScriptReaderController::width - 32, ScriptReaderController::height);
        const std::vector<std::string> titles = reader->decisionTitles();
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.back(), "Deny with reason  r");
        int left = ScriptReaderController::width;
        int right = 0;
        for (const auto* button : reader->findChildren<PaneButton*>()) {
            // Picks the decision buttons by their titles, since the reader has other pane buttons,
            // such as Explain, that must not count towards the row's edges.
            if (std::ranges::find(titles, button->text().toStdString()) == titles.end()) continue;
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_TRUE(content.contains(button->geometry())) << "lies inside the content width";
            left = std::min(left, button->geometry().left());
            right = std::max(right, button->geometry().right());
        }
        // QRect::right() is the last column inside the rectangle, one less than its true edge,
        // hence the + 1. The row has to end at 720 - 16 = 704.
        EXPECT_EQ(right + 1, ScriptReaderController::width - 16) << "the row is right-aligned";
        for (const auto* label : reader->findChildren<TextLabel*>()) {
            if (label->text().toStdString() == reader->noticeText()) {
                EXPECT_LT(label->geometry().right(), left) << "the notice stops before the buttons";
            }
        }
    }
}

TEST(ScriptReader, ArrowsStepThroughFindingsHighlightingOnlyRowsThatExist) {
    ReaderWorld world;
    const auto reader = world.make(contentOf(fiveParts(), explanation()));
    reader->show();
    EXPECT_EQ(reader->keyHintText(), "↑↓ step through what it does · e back to the card · esc close");
    const KeyStroke up{.named = KeyStroke::Named::up};
    const KeyStroke down{.named = KeyStroke::Named::down};
    EXPECT_TRUE(reader->handleKey(up));
    EXPECT_EQ(reader->selectedFinding(), 2) << "up with nothing selected takes the last";
    // An index out of range is ignored and leaves the selection as it was, neither clearing it nor
    // wrapping round.
    reader->selectFinding(-1);
    EXPECT_EQ(reader->selectedFinding(), 2);
    EXPECT_TRUE(reader->handleKey(down));
    EXPECT_EQ(reader->selectedFinding(), 2) << "down stops at the last";

    // Lines 2 and 40 of a five-row script: row 2 only, while the deleted row keeps its colour.
    reader->selectFinding(1);
    const auto highlights = reader->scriptView()->extraSelections();
    ASSERT_EQ(highlights.size(), 1);
    EXPECT_EQ(highlights.front().cursor.selectionStart(), reader->lineRanges()[1].first);
    EXPECT_EQ(highlights.front().cursor.selectionEnd(), reader->lineRanges()[1].second);
    EXPECT_EQ(reader->scriptView()->textCursor().position(), reader->lineRanges()[1].first);
    // Index 4 is row 5, which finding 0 deletes. Its colour belongs to the document's own text
    // format, so it stays while another finding is selected.
    const QColor deleted = backgroundAt(*reader->scriptView(), reader->lineRanges()[4].first).color();
    EXPECT_EQ(deleted.rgb(), QColor(0xF08A7A).rgb());
    std::vector<std::string> buttonTexts;
    for (const auto* label : reader->findingButtons()[1]->findChildren<TextLabel*>())
        buttonTexts.push_back(label->text().toStdString());
    EXPECT_NE(std::ranges::find(buttonTexts, "L2 · L40"), buttonTexts.end())
        << "lines past the end are still listed";

    reader->selectFinding(0);
    // Selecting another finding replaces the highlight. Row 2 has no brush in the document
    // afterwards, which shows that its highlight was laid over the text and never written into it.
    ASSERT_EQ(reader->scriptView()->extraSelections().size(), 1);
    EXPECT_EQ(reader->scriptView()->extraSelections().front().cursor.selectionStart(),
              reader->lineRanges()[4].first);
    EXPECT_EQ(backgroundAt(*reader->scriptView(), reader->lineRanges()[4].first).color().rgb(),
              QColor(0xF08A7A).rgb());
    EXPECT_EQ(backgroundAt(*reader->scriptView(), reader->lineRanges()[1].first).style(), Qt::NoBrush)
        << "the stored text never carries a finding's highlight";
}

TEST(ScriptReader, LineListsAreRunsOfConsecutiveNumbers) {
    // The numbers are sorted and the repeated 5 is dropped, giving 3, 5, 6, 7. The 3 stands alone
    // and 5 to 7 join into one run, while 2 and 40 aren't neighbours and stay apart.
    EXPECT_EQ(findingLineList({7, 3, 5, 6, 5}), "L3 · L5–7");
    EXPECT_EQ(findingLineList({2, 40}), "L2 · L40");
    EXPECT_EQ(findingLineList({}), "");
}

TEST(ScriptReader, EveryCloseReportsExactlyOneOutcome) {
    // The comparison covers the whole log, so a back that also reported a close would fail.
    // Approving logs its decision and no close.
    const struct {
        const char* name;
        std::function<void(ScriptReaderController&)> leave;
        std::vector<std::string> calls;
    } cases[] = {
        {"back", [](ScriptReaderController& reader) { reader.back(); }, {"back"}},
        {"the close button", [](ScriptReaderController& reader) { reader.close(); }, {"close"}},
        {"esc",
         [](ScriptReaderController& reader) { reader.handleKey({.named = KeyStroke::Named::escape}); },
         {"close"}},
        {"a decision does not close", [](ScriptReaderController& reader) { reader.approve(); }, {"approve"}},
    };
    for (const auto& test : cases) {
        ReaderWorld world;
        const auto reader = world.make(contentOf(fiveParts(), std::nullopt, true));
        reader->present();
        test.leave(*reader);
        EXPECT_EQ(world.calls, test.calls) << test.name;
        // A second close after the first reports the plain close, never a second back.
        if (test.calls == std::vector<std::string>{"back"}) {
            // The same reader is shown again after going back, so whatever it remembers of the
            // first exit must not colour the second.
            reader->show();
            reader->close();
            EXPECT_EQ(world.calls, (std::vector<std::string>{"back", "close"})) << test.name;
        }
    }
}

TEST(ScriptReader, StandsInFrontOfTheWindowItWasOpenedFromInThatWindowsLayer) {
    for (const bool onTop : {false, true}) {
        ReaderWorld world;
        QWidget host(nullptr, onTop ? Qt::Tool | Qt::WindowStaysOnTopHint : Qt::Window);
        // The reader is handed a child widget, not the window itself, and has to find the
        // top-level window that holds it. The host owns this view and deletes it.
        auto* view = new QWidget(&host);
        host.show();
        // Built after the host and so destroyed before it, which keeps the window it stands in
        // front of alive for as long as the reader exists.
        const auto reader = world.make(contentOf(fiveParts(), std::nullopt));
        reader->present(view);
        ASSERT_NE(reader->windowHandle(), nullptr);
        EXPECT_EQ(reader->windowHandle()->transientParent(), host.windowHandle()) << onTop;
        EXPECT_EQ(reader->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    }
    ReaderWorld world;
    const auto alone = world.make(contentOf(fiveParts(), std::nullopt));
    // Opened from no view, the reader has no window to stand in front of.
    alone->present();
    EXPECT_EQ(alone->windowHandle()->transientParent(), nullptr);
}

TEST(ScriptReader, TheExplainButtonFollowsTheReadingAndKeepsTheLastFailure) {
    ReaderWorld world;
    const auto reader = world.make(contentOf(fiveParts(), std::nullopt, true));
    ASSERT_NE(reader->explainButton(), nullptr);
    EXPECT_EQ(reader->explainButton()->text().toStdString(), "Explain  e");
    // Taken before the title changes, to compare with the width once the button reads "Reading…".
    const int width = reader->explainButton()->width();
    reader->showExplainState({ExplainState::Failed{"No answer from Claude Code in 30 s."}});
    EXPECT_EQ(reader->explainButton()->text().toStdString(), "Try again  e");
    EXPECT_EQ(reader->noticeText(), "No answer from Claude Code in 30 s.");
    reader->showExplainState({ExplainState::Reading{}});
    EXPECT_EQ(reader->explainButton()->text().toStdString(), "Reading…");
    EXPECT_FALSE(reader->explainButton()->isEnabled());
    // Starting another reading doesn't wipe the last failure, so the reason stays legible while
    // the new run is under way.
    EXPECT_EQ(reader->noticeText(), "No answer from Claude Code in 30 s.");
    EXPECT_EQ(reader->explainButton()->width(), width) << "sized once, for its widest title";
    // The key is taken while reading, but starts nothing.
    EXPECT_TRUE(reader->handleKey(letter('e')));
    EXPECT_TRUE(world.calls.empty());
}

TEST(ScriptReader, ShowsControlCharactersEscapedSoRowsStayAsSent) {
    ReaderWorld world;
    // The bytes are UTF-8 for U+202E, which makes the text after it display right to left, and
    // U+200B, which has no width. Shown raw, the first would reorder the row and the second would
    // vanish, so what is read would differ from what runs.
    const std::string script = "echo 'safe'\xE2\x80\xAE # ')lanimret'\nrm\xE2\x80\x8B -rf build";
    const auto reader = world.make(contentOf(ScriptSource(script, "Shell script", true), std::nullopt));
    const QString text = reader->scriptView()->toPlainText();
    EXPECT_FALSE(text.contains(QChar(0x202E)));
    EXPECT_FALSE(text.contains(QChar(0x200B)));
    EXPECT_TRUE(text.contains("\\u{202e}")) << text.toStdString();
    EXPECT_TRUE(text.contains("rm\\u{200b} -rf")) << text.toStdString();
    // An escape adds characters to its row but no rows: the script has two lines and stays at two.
    EXPECT_EQ(reader->lineRanges().size(), 2u);
}

TEST(ScriptReader, ReturnsToWhereTheUserLeftItWhileThatPlaceIsOnAScreen) {
    ReaderWorld world;
    world.screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    {
        // The second screen starts at 1920, so a reader at 2000 with a width of 720 lies wholly on
        // it. The place is stored while the window is moved, with no close needed.
        const auto reader = world.make(contentOf(fiveParts(), std::nullopt));
        reader->present();
        reader->move(2000, 100);
        // Lets Qt deliver any move event still pending before the reader is destroyed.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(world.defaults.text(ScriptReaderController::positionKey));
    const auto again = world.make(contentOf(fiveParts(), std::nullopt));
    EXPECT_EQ(again->pos(), QPoint(2000, 100));

    // Only the strip's last 60 points lie on the remaining screen: not enough to grab it.
    world.screens = {QRect(0, 0, 1920, 1080)};
    // A window at 1860 shows 1920 - 1860 = 60 points on this screen, and it is centred instead:
    // half the screen less half the window, 600 across and 160 down.
    world.defaults.setText(ScriptReaderController::positionKey, "{1860, 100}");
    const auto centred = world.make(contentOf(fiveParts(), std::nullopt));
    EXPECT_EQ(centred->pos(), QPoint(960 - 360, 540 - 380));
    // Enough to grab it: it comes back whole onto that screen, at its right edge.
    world.defaults.setText(ScriptReaderController::positionKey, "{1840, 100}");
    EXPECT_EQ(world.make(contentOf(fiveParts(), std::nullopt))->pos(), QPoint(1920 - 720, 100));
    // Too low rather than too far right: 900 + 760 goes past 1080, so y becomes 320 and x is left
    // alone.
    world.defaults.setText(ScriptReaderController::positionKey, "{300, 900}");
    EXPECT_EQ(world.make(contentOf(fiveParts(), std::nullopt))->pos(), QPoint(300, 1080 - 760));
}

// On a screen shorter than the reader, its script band gives up the height and the footer moves up
// with it, whole inside the window, whose frame then fills the screen's height; a taller screen
// leaves it as built.
TEST(ScriptReader, IsMadeShortEnoughForItsScreenWithItsFooterWhole) {
    const struct {
        const char* name;
        QRect screen;
        bool explained;
        bool shortened;
        const char* picture;
    } cases[] = {
        {"a laptop's screen under a panel", QRect(0, 28, 1366, 740), false, true, "reader-short"},
        {"an explained script on it", QRect(0, 28, 1366, 740), true, true, "reader-short-explained"},
        {"a screen of 600", QRect(0, 0, 1024, 600), false, true, nullptr},
        {"a screen that holds it", QRect(0, 0, 1920, 1080), true, false, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ReaderWorld world;
        world.screens = {test.screen};
        // With the full height of 760, this place ends at 1260, below all four screens, so the
        // tall one also has to move the reader up, though not shrink it.
        world.defaults.setText(ScriptReaderController::positionKey, "{300, 500}");
        const auto reader = world.make(contentOf(
            fiveParts(), test.explained ? std::optional(explanation()) : std::nullopt, !test.explained));
        reader->present();
        // The frame counts towards the fit: a shortened reader must fill the screen's height with
        // its frame, while an unshortened one is measured by its own height without it.
        const auto fitted = [&] {
            return test.screen.contains(reader->frameGeometry()) &&
                   (test.shortened ? reader->frameGeometry().height() == test.screen.height()
                                   : reader->size().height() == ScriptReaderController::height);
        };
        // The window's frame may be known only after the window system has answered, so the final
        // size is waited for, not read at once.
        ASSERT_TRUE(glim::testing::settle(fitted))
            << reader->frameGeometry().y() << " + " << reader->frameGeometry().height();
        const QRect inside = reader->rect();
        // A widget's geometry is relative to its parent, so just the direct children can be
        // compared with the reader's own rectangle.
        for (const QWidget* child : reader->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(inside.contains(child->geometry()))
                << child->metaObject()->className() << " at " << child->y() << " + " << child->height();
        // The height given up, 0 on the tall screen. If the reader ended at 600, it would be 160,
        // with the script band ending at 507 and the buttons starting at 530.
        const int shorter = ScriptReaderController::height - reader->size().height();
        EXPECT_EQ(reader->scriptView()->geometry().bottom(), 667 - shorter) << "the script band gives it up";
        // This expects all pane buttons that are direct children of the reader to stand in the
        // footer; one placed elsewhere would fail here.
        for (const PaneButton* button : reader->findChildren<PaneButton*>(Qt::FindDirectChildrenOnly))
            EXPECT_EQ(button->y(), 690 - shorter) << "the footer moves up with it";
        if (test.picture)
            glim::testing::savePicture(
                glim::testing::renderedPicture(*reader, 1, Qt::black), reader->size(),
                std::filesystem::path(GLIM_TEST_OUTPUT_DIR) / (std::string(test.picture) + ".png"));
    }
}

// The word of the BLOCKED pill, as drawn, has its middle where the pill has its own.
TEST(ScriptReader, TheBlockedPillCentresItsWord) {
    ReaderWorld world;
    const auto reader = world.make(contentOf(fiveParts(), std::nullopt));
    auto* pill = reader->findChild<QWidget*>("reader-pill");
    ASSERT_NE(pill, nullptr);
    QImage image(reader->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Rendering into an image needs no shown window. The pixels are in the reader's coordinates,
    // and the pill's geometry is used on them as it is.
    reader->render(&image);
    // Inside the border, the ink is what stands out from the pill's ground.
    const QRect inside = pill->geometry().adjusted(3, 3, -3, -3);
    const QColor ground = testing::sampleText(image, inside, "BLOCKED").ground;
    QRect ink;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (testing::contrastRatio(image.pixelColor(x, y), ground) > 2) ink |= QRect(x, y, 1, 1);
    ASSERT_TRUE(ink.isValid()) << "the word is drawn inside the pill";
    // Centres are taken in QRectF because QRect::center() rounds to whole pixels, which would use
    // up part of the tolerance of 1.
    const QPointF middle = QRectF(pill->geometry()).center();
    EXPECT_NEAR(QRectF(ink).center().x(), middle.x(), 1.0) << "ink " << ink.left() << "–" << ink.right();
    EXPECT_NEAR(QRectF(ink).center().y(), middle.y(), 1.0) << "ink " << ink.top() << "–" << ink.bottom();
    // Without this, a small clipped piece of the word could lie in the middle and pass the two
    // checks above.
    EXPECT_GT(ink.width(), pill->width() / 3) << "the whole word, not a sliver of it";
}

// Saves at the built size of 720 by 760, so it suits readers that haven't been shortened; the
// short-screen test passes the reader's current size instead.
void writeReaderPicture(ScriptReaderController& reader, const std::string& name) {
    glim::testing::savePicture(glim::testing::renderedPicture(reader, 1, Qt::black),
                               QSize(ScriptReaderController::width, ScriptReaderController::height),
                               std::filesystem::path(GLIM_TEST_OUTPUT_DIR) / (name + ".png"));
}

TEST(ScriptReader, Pictures) {
    ReaderWorld world;
    // Handed over by pointer and declared before the reader, so that it is still alive when the
    // reader is destroyed.
    AgentIconRenderer icons = testing::projectRenderer();
    auto explained = contentOf(fiveParts(), explanation());
    explained.icons = &icons;
    const auto reader = world.make(std::move(explained));
    // Selects the finding that deletes, so the picture has both the row's own colour and the
    // highlight over it.
    reader->selectFinding(0);
    writeReaderPicture(*reader, "reader-explained");
    const auto plain = world.make(contentOf(fiveParts(), std::nullopt, true));
    // A long message, so the picture shows how the notice sits beside the decision buttons.
    plain->showExplainState(
        {ExplainState::Failed{"No answer from Claude Code in 30 s, so there's no explanation. "
                              "The script is unchanged above."}});
    writeReaderPicture(*plain, "reader-failed");
}

}  // namespace
}  // namespace glim::app
