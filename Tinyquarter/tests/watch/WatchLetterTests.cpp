/*
 * Checks how the controller offers waiting letters to the owner: which title the menu shows, which
 * dialog opens, and what closing it does to the stored item. Each test seeds a WatchWorld with
 * ledger end notes or a returned hand-off before make(), then calls settle() so the first
 * monitoring step has picked them up. A letter opens as a real sheet driven by key presses, while
 * a missing letter goes through the scripted alerts. Showing runs through the event loop, so the
 * tests pump until the sheet appears or isShowing() turns false before they check the stores.
 */
#include "Tinyquarter/tests/watch/WatchTesting.hpp"

#include "GlimCore/Model/OwnerStatus.hpp"
#include "Tinyquarter/Watch/WatchLetterView.hpp"

namespace glim::app {
namespace {

using testing::epoch;
using testing::press;
using testing::pump;
using testing::shownSheet;
using testing::WatchWorld;

// The harness here is the one in `claude`, while letterAt() signs as `codex`: one harness's letter
// about another's session. That is why the sheet is titled "A letter from Codex".
const SessionID lead{{"claude-code"}, "lead"};
const HarnessIdentity codex{{"codex"}, "Codex", SpriteVariantID{"codex"}, "#3aa89a"};
const HarnessIdentity claude{{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d97757"};

WatchLetter letterAt(Date completedAt, std::string title = "Unchecked write") {
    return {.watcher = codex,
            .session = lead,
            .completedAt = completedAt,
            .findings = {{.title = std::move(title), .why = "The edit skips the error path."}}};
}

// Writes through the ledger file, which the controller reads from the same folder, so a note can
// be planted without going through the controller.
void addEndNote(const WatchLedger& ledger, WatchLedger::EndNote note) {
    ledger.transaction(WatchLedger::LockWait::briefly,
                       [&](WatchLedger::Document& document) { document.endNotes.push_back(note); });
}

// A returned hand-off of the session carrying `letter`.
AwayHandoff handoffWith(AwayHandoffStore& inbox, const WatchLetter& letter) {
    // The order matters: the hand-off is received while the owner counts as away, the letter is
    // attached to that record, and only then does the owner return.
    inbox.followOwnerStatus(OwnerStatus::away, epoch);
    OutputEntry reply;
    reply.text = "Finished the parser.";
    reply.timestamp = epoch;
    const std::optional<AwayHandoff> record = inbox.receiveHandoff(lead, reply, nullptr, claude, epoch);
    EXPECT_TRUE(record);
    EXPECT_TRUE(inbox.attachWatchLetter(letter, *record));
    inbox.followOwnerStatus(OwnerStatus::available, epoch);
    // Takes a new snapshot because `record` was copied out before the letter was attached and the
    // owner came back. The front record is the right one only in an inbox that held nothing
    // before.
    return inbox.snapshot().records.front();
}

TEST(WatchLetters, TheMenuTitleNamesTheWaitingItemAndTheHandoffWins) {
    // The third case gives both notes the same completion time, so the result added last decides
    // the title. In the fourth, the end note is 60 seconds newer than the hand-off letter and
    // still loses to it.
    const struct {
        std::string name;
        std::vector<WatchLedger::EndNote> notes;
        bool handoff;
        std::optional<std::string> title;
    } cases[] = {
        {"nothing waits", {}, false, std::nullopt},
        {"a letter",
         {{.session = lead, .completedAt = epoch, .letter = letterAt(epoch)}},
         false,
         "Read Watch letter…"},
        {"a result without a letter",
         {{.session = lead, .completedAt = epoch, .letter = letterAt(epoch)},
          {.session = lead, .completedAt = epoch, .unavailableReason = "The model refused."}},
         false,
         "Watch letter unavailable…"},
        {"an unread hand-off letter over a newer result",
         {{.session = lead,
           .completedAt = Date{epoch.secondsSinceReferenceDate + 60},
           .unavailableReason = "Gone."}},
         true,
         "Read Watch letter…"},
    };
    for (const auto& test : cases) {
        // A new world for each case gives it an empty folder, so no note or hand-off carries over
        // from the case before.
        WatchWorld world;
        for (const auto& note : test.notes) addEndNote(world.ledger(), note);
        if (test.handoff) handoffWith(*world.inbox, letterAt(epoch));
        auto controller = world.make();
        world.settle();
        EXPECT_EQ(controller->unreadLetterTitle(), test.title) << test.name;
    }
}

TEST(WatchLetters, AResultWithoutALetterWaitsUntilAcknowledged) {
    WatchWorld world;
    const WatchLedger ledger = world.ledger();
    const WatchLedger::EndNote earlier{.session = lead, .completedAt = epoch, .letter = letterAt(epoch)};
    // No adapter in this world has the id "antigravity", so the alert has no display name to use
    // and shows the raw id. The tab in the session name tests escaping, and the absent
    // unavailableReason tests the fallback sentence.
    const WatchLedger::EndNote result{.session = {{"antigravity"}, "tab\there"}, .completedAt = epoch};
    addEndNote(ledger, earlier);
    addEndNote(ledger, result);
    auto controller = world.make();
    world.settle();

    // Answers are button indices: 1 picks Later, and 0 further down picks Acknowledge.
    world.alerts.answers = {1};
    controller->showUnreadLetter(nullptr);
    ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
    ASSERT_EQ(world.alerts.shown.size(), 1u);
    const auto& alert = world.alerts.shown[0];
    EXPECT_EQ(alert.message, "No Watch letter");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Acknowledge", "Later"}));
    EXPECT_EQ(alert.escapeButton, 1u);
    EXPECT_TRUE(alert.informative.starts_with("antigravity · tab\\u{9}here · "))
        << "the raw harness, escaped";
    EXPECT_TRUE(alert.informative.ends_with("\n\nThe watcher could not write a letter."));
    EXPECT_EQ(controller->unreadLetterTitle(), "Watch letter unavailable…") << "Later leaves it waiting";

    world.alerts.answers = {0};
    // Monitoring has already raised the counter by now, so the check compares against this value
    // rather than zero.
    const int changes = world.changes;
    controller->showUnreadLetter(nullptr);
    ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
    EXPECT_EQ(ledger.endNotes(), std::vector<WatchLedger::EndNote>{earlier});
    EXPECT_EQ(world.changes, changes + 1) << "the readout is refreshed at once";
    EXPECT_EQ(controller->unreadLetterTitle(), "Read Watch letter…") << "the entry follows the note left";
}

TEST(WatchLetters, ReturnMarksAHandoffLetterReadAndLaterLeavesIt) {
    WatchWorld world;
    handoffWith(*world.inbox, letterAt(epoch));
    auto controller = world.make();
    world.settle();

    controller->showUnreadLetter(nullptr);
    // Asks again while the first request is still open. One Escape below must be enough to end the
    // showing, so the second call may not queue another sheet.
    controller->showUnreadLetter(nullptr);
    desktop::Sheet* sheet = nullptr;
    ASSERT_TRUE(pump([&] { return (sheet = shownSheet()) != nullptr; }));
    EXPECT_EQ(sheet->windowTitle().toStdString(), "A letter from Codex");
    press(sheet, Qt::Key_Escape);
    ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
    EXPECT_TRUE(world.inbox->snapshot().records.front().hasUnreadWatchLetter()) << "closed unread";

    controller->showUnreadLetter(nullptr);
    ASSERT_TRUE(pump([&] { return (sheet = shownSheet()) != nullptr; }));
    press(sheet, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
    EXPECT_FALSE(world.inbox->snapshot().records.front().hasUnreadWatchLetter());
    // Runs one more monitoring step, so the missing title also holds after the controller has
    // looked at the stores again.
    world.tick();
    EXPECT_EQ(controller->unreadLetterTitle(), std::nullopt);
    EXPECT_TRUE(world.alerts.shown.empty());
}

TEST(WatchLetters, AFailedMarkReadSaysSoAndKeepsTheLetterUnread) {
    WatchWorld world;
    bool failing = false;
    // The inbox has to be replaced before make(), which hands the controller its own shared
    // pointer to whichever store is set then. The custom writer passes through to the normal one
    // until `failing` is set.
    world.inbox = AwayHandoffStore::make(
        world.folder.path() + "/away-handoffs.json",
        [&failing](const std::string& bytes, const std::string& path) {
            if (failing) throw Error("disk full");
            AwayHandoffStore::writeDocument(bytes, path);
        },
        world.clock);
    handoffWith(*world.inbox, letterAt(epoch));
    auto controller = world.make();
    world.settle();
    // Switched on only now because handoffWith() needs working writes to store the letter first.
    failing = true;
    controller->showUnreadLetter(nullptr);
    desktop::Sheet* sheet = nullptr;
    ASSERT_TRUE(pump([&] { return (sheet = shownSheet()) != nullptr; }));
    press(sheet, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
    // No answer was scripted, so the alert is closed with its escape button.
    ASSERT_EQ(world.alerts.shown.size(), 1u);
    EXPECT_EQ(world.alerts.shown[0].message, "The letter could not be marked read.");
    EXPECT_EQ(controller->unreadLetterTitle(), "Read Watch letter…");
}

}  // namespace
}  // namespace glim::app
