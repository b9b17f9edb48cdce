/*
 * Checks how Away handoffs are ordered, worded, listed and cleared. The first tests call plain
 * functions on records built by `record()`, so each needs no window or store. The
 * `AwayHandoffReader` tests run a real `AwayHandoffStore` over a temporary folder together with
 * the reader view, whose callbacks write what happened into fixture fields that the tests then
 * read. A fixture test calls `open()` first, acts through a button or `clearing()`, and then pumps
 * the event loop, because saves and folder opening finish later. Every date is counted from one
 * fixed `now`, so texts and orders come out the same on each run.
 */
#include "GlimCore/AwayHandoff/AwayHandoffDocument.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/ActivityText/AgoText.hpp"
#include "Tinyquarter/Handoff/AwayHandoffText.hpp"
#include "Tinyquarter/Handoff/HandoffText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffList.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffOrder.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffReaderView.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffSelection.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/ShellTesting.hpp"

#include <QLabel>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace glim::app {
namespace {

// Dates in the records are offsets back from this moment, and the reader gets the same value
// through its `now` callback and its render input.
const Date now{800'000'000};

// Puts `n` in the last group, padded to twelve digits, so 7 ends in 000000000007. `ids()` relies
// on this layout to turn a record back into its number.
UUID uuid(int n) {
    return *UUID::parse(fmt::format("00000000-0000-0000-0000-{:012d}", n));
}

// Input for `record()`, with defaults for a ready report that finished 600 seconds before `now` in
// a period closed 60 seconds before it. Records with the same `episode` belong to the same Away
// period.
struct Make {
    int id;
    int episode;
    AwayHandoff::State state = AwayHandoff::State::ready;
    double finishedAgo = 600;
    // Empty means the period is still open.
    std::optional<double> closedAgo = 60;
    OwedWork owed = {};
    std::string repository = "file:///mnt/proj/app";
};

// Builds a full record from the few values a test cares about. Episode ids are shifted by 100 so
// they can't coincide with the small record ids: episode 2 becomes `uuid(102)`. Each period starts
// 7200 seconds before `now`, so with the default close it lasted 7140 seconds. Only a ready report
// gets a summary.
AwayHandoff record(const Make& m) {
    AwayHandoff made{.id = uuid(m.id),
                     .episodeID = uuid(100 + m.episode),
                     .session = {{"codex"}, "s" + std::to_string(m.id)},
                     .harness = {.id = {"codex"}, .displayName = "Codex", .accentHex = "#3aa89a"},
                     .repository = m.repository,
                     .completedAt = now.advanced(-m.finishedAgo),
                     .episodeStartedAt = now.advanced(-7200),
                     .state = m.state,
                     .summary = m.state == AwayHandoff::State::ready
                                    ? std::optional<std::string>("Fixed the parser.")
                                    : std::nullopt,
                     .owed = m.owed};
    if (m.closedAgo) made.episodeClosedAt = now.advanced(-*m.closedAgo);
    return made;
}

// The last group of a UUID's text starts at offset 24, after 8, 4, 4 and 4 digits and four
// hyphens. `stoi` reads it as decimal and drops the leading zeros, so this only suits ids made by
// `uuid()`.
std::vector<int> ids(const std::vector<AwayHandoff>& records) {
    std::vector<int> found;
    for (const auto& r : records) found.push_back(std::stoi(r.id.uuidString().substr(24)));
    return found;
}

// Period 2 closed 30 seconds ago and so comes before period 1, closed 60 seconds ago; the open
// period 3 goes last. Inside period 1 the order is owed work (5), ready reports from the newest (4
// at 100 seconds, then 1 at 500), unavailable (3) and preparing (2).
TEST(AwayHandoffOrder, NewestPeriodFirstThenWhatNeedsTheOwner) {
    const OwedWork owes{{"git push"}, 0};
    const std::vector<AwayHandoff> records = {
        record({.id = 1, .episode = 1, .finishedAgo = 500}),
        record({.id = 2, .episode = 1, .state = AwayHandoff::State::preparing}),
        record({.id = 3, .episode = 1, .state = AwayHandoff::State::unavailable}),
        record({.id = 4, .episode = 1, .finishedAgo = 100}),
        record({.id = 5, .episode = 1, .owed = owes}),
        record({.id = 6, .episode = 2, .closedAgo = 30}),
        record({.id = 7, .episode = 3, .closedAgo = std::nullopt}),
    };
    EXPECT_EQ(ids(sortedHandoffs(records)), (std::vector<int>{6, 5, 4, 1, 3, 2, 7}));
    const auto snapshot = AwayHandoffSnapshot::make(records, std::nullopt);
    EXPECT_EQ(ids(handoffs::visible(snapshot, {})), (std::vector<int>{6, 5, 4, 1, 3, 2}))
        << "open periods wait";
    // One flag is set at a time, which shows that each is enough by itself to hide the whole list.
    for (const handoffs::Visibility hidden :
         {handoffs::Visibility{.ownerAway = true}, handoffs::Visibility{.deferred = true},
          handoffs::Visibility{.focusedApproval = true}})
        EXPECT_TRUE(handoffs::visible(snapshot, hidden).empty());
    // `records` is still in id order here, so index 4 is report 5, which owes work, and index 1 is
    // report 2, still being prepared.
    EXPECT_EQ(handoffs::kindWord(HandoffText::attentionRank(records[4])), "Needs you");
    EXPECT_EQ(handoffs::kindWord(HandoffText::attentionRank(records[1])), "Writing…");
}

// `selectionIndex` gets the list as it was, the selected id and the list as it is now, and answers
// with an index into the new list.
TEST(AwayHandoffSelection, AVanishedReportGivesWayToItsNeighbourInThePeriod) {
    const auto a1 = record({.id = 1, .episode = 1});
    const auto a2 = record({.id = 2, .episode = 1});
    const auto a3 = record({.id = 3, .episode = 1});
    const auto b1 = record({.id = 4, .episode = 2});
    const auto b2 = record({.id = 5, .episode = 2});
    struct Case {
        const char* name;
        std::vector<AwayHandoff> previous;
        std::optional<int> selected;
        std::vector<AwayHandoff> records;
        std::size_t index;
    };
    // The fourth case shows why the period matters. Report 2 stood at index 1, and after it goes
    // index 1 holds `b1` from another period, so the choice steps back to `a1` at 0. In the fifth,
    // old index 2 lies past a list of two and becomes 1. Only when the whole period is gone may
    // the record at the old place come from another one.
    const std::vector<Case> cases = {
        {"nothing selected before", {}, std::nullopt, {a1, a2}, 0},
        {"still there", {a1, a2, a3}, 2, {a2, a3}, 0},
        {"the one now at its place, same period", {a1, a2, a3}, 2, {a1, a3}, 1},
        {"the last of its period when the next period moved up", {a1, a2, b1, b2}, 2, {a1, b1, b2}, 0},
        {"the last record when the list got shorter", {a1, a2, a3}, 3, {a1, a2}, 1},
        {"its period gone: the record at its place", {a1, b1, b2}, 1, {b1, b2}, 0},
        {"selected but never listed", {a1}, 9, {a1, a2}, 0},
    };
    for (const auto& c : cases) {
        std::optional<UUID> selected;
        if (c.selected) selected = uuid(*c.selected);
        EXPECT_EQ(handoffs::selectionIndex(c.previous, selected, c.records), c.index) << c.name;
    }
}

TEST(AwayHandoffText, EntryHeaderAndMessages) {
    EXPECT_EQ(handoffs::entryTitle(1, false, true), "Since you left · 1 update ›");
    EXPECT_EQ(handoffs::entryTitle(3, false, true), "Since you left · 3 updates ›");
    EXPECT_EQ(handoffs::entryTitle(5, false, false), "5 saved handoffs ›");
    // A count of zero still gives a title here, not "0 updates".
    EXPECT_EQ(handoffs::entryTitle(0, true, true), "View earlier handoffs ›");
    EXPECT_EQ(handoffs::clearButtonTitle(3, true), "Clear 3 handoffs…");
    EXPECT_EQ(handoffs::clearButtonTitle(2, false), "Clear 2 from this period…");
    EXPECT_EQ(handoffs::stillOwedSuffix(0), "");
    EXPECT_EQ(handoffs::stillOwedSuffix(1), " 1 session still owes work.");
    EXPECT_EQ(handoffs::stillOwedSuffix(3), " 3 sessions still owe work.");
    // Seconds are cut down to whole minutes, never below one, so -5 and 59 both read "1m". 7199
    // seconds hold 119 whole minutes, hence "1h 59m", and at exactly 3600 the zero minutes are
    // left out.
    const std::vector<std::pair<double, std::string>> durations = {
        {-5, "1m"}, {59, "1m"}, {3540, "59m"}, {3600, "1h"}, {3660, "1h 1m"}, {7199, "1h 59m"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(durationText(seconds), text) << seconds;
}

// The expected texts fix the order of the parts as well as singular and plural forms, so a change
// of wording has to be made here too.
TEST(AwayHandoffText, PeriodSummaryAndConfirmation) {
    auto owes = record({.id = 1, .episode = 1, .owed = {{"rm -rf build"}, 0}});
    auto writing = record({.id = 2, .episode = 1, .state = AwayHandoff::State::preparing});
    auto ready = record({.id = 3, .episode = 1});
    // A letter without a read date counts as unread, which is what the summary and the
    // confirmation below report.
    ready.watchLetter = WatchLetter{};
    ready.watchLetter->watcher.displayName = "Codex";
    // With no records there is no period to measure, so the Away part drops out and only the count
    // stays.
    EXPECT_EQ(HandoffText::periodSummary({}, true), "0 updates");
    EXPECT_EQ(HandoffText::periodSummary({owes, writing, ready}, true),
              "Away 1h 59m · 3 updates · 1 needs you · 1 writing · 1 letter from Codex");
    // The second argument decides whether letters are mentioned; the other parts don't change.
    EXPECT_EQ(HandoffText::periodSummary({owes, writing, ready}, false),
              "Away 1h 59m · 3 updates · 1 needs you · 1 writing");
    // Records from more than one period have no single length, so the number of periods takes the
    // place of the duration.
    EXPECT_EQ(HandoffText::periodSummary({ready, record({.id = 4, .episode = 2})}, false),
              "2 Away periods · 2 updates");

    EXPECT_EQ(
        handoffs::clearConfirmation({ready}, 0, false),
        "Delete this handoff from this Away period? This can’t be undone. Includes 1 unread Watch letter.");
    // The last argument switches to the wording for a failed clear, which leaves out the question
    // and the notes.
    EXPECT_EQ(handoffs::clearConfirmation({record({.id = 5, .episode = 1})}, 0, true),
              "Couldn’t clear this handoff. Nothing was deleted.");
    // The sentence on declined work appears because `owes` is in the list; the confirmation for
    // `ready` alone lacks it. The middle argument counts reports still being written, which are
    // not among the ones to delete.
    EXPECT_EQ(
        handoffs::clearConfirmation({owes, ready}, 1, false),
        "Delete 2 handoffs from this Away period? This can’t be undone. Includes 1 unread Watch letter. "
        "One report is still being written and will stay. Declined work stays outstanding.");
    // `find` gives the offset of the plural sentence, and comparing it with the length of the text
    // expected before it shows that it follows directly. Both lengths are in bytes, so the curly
    // apostrophe counts alike on each side.
    EXPECT_EQ(
        handoffs::clearConfirmation({owes, ready}, 3, false).find(" 3 reports are still being written"),
        std::string("Delete 2 handoffs from this Away period? This can’t be undone. Includes 1 unread Watch "
                    "letter.")
            .size());
    EXPECT_EQ(handoffs::clearConfirmTitle(1, false), "Clear handoff");
    EXPECT_EQ(handoffs::clearConfirmTitle(3, false), "Clear 3 handoffs");
    // Retry wins over the count.
    EXPECT_EQ(handoffs::clearConfirmTitle(3, true), "Retry");
}

// `overviewLines` turns the list's inputs into rows without building widgets, so the rows can be
// compared as values.
TEST(AwayHandoffList, ReturnedLinesOpenEachPeriodOnlyWhenSeveralAreListed) {
    using namespace handoffs;
    const auto a1 = record({.id = 1, .episode = 1, .closedAgo = 60});
    const auto a2 = record({.id = 2, .episode = 1, .closedAgo = 60});
    const auto b1 = record({.id = 3, .episode = 2, .closedAgo = 4000});
    const auto open = record({.id = 4, .episode = 3, .closedAgo = std::nullopt});
    // `ListInputs` holds pointers to these lists and to `stored`, so they must outlive `cases`.
    const std::vector<AwayHandoff> onePeriod = {a1, a2};
    const std::vector<AwayHandoff> twoPeriods = {a1, a2, b1};
    const std::vector<AwayHandoff> withOpen = {a1, open};
    const auto stored = AwayHandoffSnapshot::make({a1, a2, b1}, std::nullopt);
    struct Case {
        const char* name;
        ListInputs inputs;
        std::vector<ListLine> lines;
    };
    // Return lines depend on how many periods are listed, not how many records. In the held-back
    // case no records are passed: the line comes from `stored`, and the return 60 seconds ago is
    // chosen over the one 4000 seconds ago.
    const std::vector<Case> cases = {
        {"one period: rows only",
         {.records = &onePeriod, .selectedIndex = 1},
         {RecordLine{a1, false}, RecordLine{a2, true}}},
        {"two periods: each opens with its return",
         {.records = &twoPeriods, .selectedIndex = 2},
         {ReturnedLine{now.advanced(-60)}, RecordLine{a1, false}, RecordLine{a2, false},
          ReturnedLine{now.advanced(-4000)}, RecordLine{b1, true}}},
        {"a period without a closing date has no return line",
         {.records = &withOpen, .selectedIndex = 0},
         {ReturnedLine{now.advanced(-60)}, RecordLine{a1, true}, RecordLine{open, false}}},
        {"a closed reader selects nothing",
         {.records = &onePeriod, .selectedIndex = 0, .readerCollapsed = true},
         {RecordLine{a1, false}, RecordLine{a2, false}}},
        {"held back: the latest return and the button",
         {.deferred = true, .handoffs = &stored},
         {ReturnedLine{now.advanced(-60)}, ViewEarlierLine{}}},
    };
    for (const auto& c : cases) EXPECT_EQ(overviewLines(c.inputs), c.lines) << c.name;
}

// A store over away-handoffs.json in a fresh folder, holding `records`; with `failing`, every
// save throws as a full disk would.
std::shared_ptr<AwayHandoffStore> storeWith(const glim::testing::TemporaryDirectory& folder,
                                            const std::vector<AwayHandoff>& records, bool failing) {
    const std::string path = folder.path(std::string(AwayHandoffStore::fileName));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the store is made from it.
    std::ofstream(path) << AwayHandoffDocument{.activeEpisode = std::nullopt, .records = records}.encoded();
    if (!failing) return AwayHandoffStore::make(folder.path());
    // Takes the path of the file itself and a function that does the writing, where the call above
    // takes the folder.
    return AwayHandoffStore::make(path, [](const std::string&, const std::string&) {
        throw std::runtime_error("No space left on device");
    });
}

// Holds one reader and its store, with a record of everything the reader asks of its surroundings.
class AwayHandoffReader : public ::testing::Test {
protected:
    // The Qt application has to exist before a widget is built. The reader then gets the store's
    // snapshot, learns that its surface is open and draws once, so `find()` has views to return. A
    // second call in the same test replaces both store and reader.
    void open(const std::vector<AwayHandoff>& records, bool failing = false) {
        glim::testing::qtApplication();
        store = storeWith(folder, records, failing);
        reader = std::make_unique<AwayHandoffReaderView>(
            store, AwayHandoffReaderView::Actions{
                       .showMessage =
                           [this](std::vector<TextLabel::Run> runs) {
                               std::string text;
                               for (const auto& run : runs) text += run.text;
                               messages.push_back(text);
                               // Only the first run's colour is kept, so a message must have at
                               // least one run. The pointer itself is stored and later compared
                               // with the address of a palette colour.
                               messageColours.push_back(runs.front().colour);
                           },
                       .copyToPasteboard = [this](const std::string& text) { copied.push_back(text); },
                       .openFolder =
                           [this](const sys::Url& url, std::stop_token) {
                               opened.push_back(url.path);
                               return openSucceeds;
                           },
                       .rerender = [this] { render(); },
                       .sessionsOwingWork = [] { return std::size_t{1}; },
                       .leaveQueueFocus = [this] { ++focusLeft; },
                       .letterView =
                           [this](const WatchLetter&, const AwayHandoff&, bool hasAction,
                                  std::function<void(const std::string&)>, std::function<void()> action) {
                               // Assigning an empty function when there is no action also clears
                               // the one left by an earlier render.
                               letterAction = hasAction ? std::move(action) : std::function<void()>{};
                               return new QWidget;
                           },
                       .now = [this] { return now; }});
        reader->applyAwayHandoffs(store->snapshot());
        reader->surfaceOpened();
        render();
    }
    void render() { reader->render({.snapshot = nullptr, .watchEnabled = true, .now = now}); }
    // Empty means no clear is pending, which is different from each of the stages.
    std::optional<AwayHandoffClearing::Stage> stage() const {
        const auto& request = reader->clearing().request();
        return request ? std::optional(request->stage) : std::nullopt;
    }
    // Also true at once when no save is running, so a test that wants proof of a save checks for
    // `saving` first.
    bool settled() {
        return testing::pumpUntil([&] { return stage() != AwayHandoffClearing::Stage::saving; });
    }
    // Gives null when no child has this name and type, which the tests use to show that a view is
    // gone.
    template <class T>
    T* find(const char* name) {
        // Views a render replaced go at the next turn; let them go before looking.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return reader->findChild<T*>(name);
    }

    // Declared before the store and the reader, so it is destroyed after them and the folder
    // outlives both members.
    glim::testing::TemporaryDirectory folder{"glim-handoffs"};
    std::shared_ptr<AwayHandoffStore> store;
    std::unique_ptr<AwayHandoffReaderView> reader;
    std::vector<std::string> messages;
    // A null entry means the run has no colour of its own.
    std::vector<const Colour*> messageColours;
    std::vector<std::string> copied;
    std::vector<std::string> opened;
    // The folder opener's answer, set by a test before it opens a folder.
    bool openSucceeds = true;
    int focusLeft = 0;
    // What the last shown letter offers.
    std::function<void()> letterAction;
};

using Stage = AwayHandoffClearing::Stage;

// A click on the report's own button goes straight to saving, and the reader empties without a new
// snapshot being handed to it by the test.
TEST_F(AwayHandoffReader, OneReportWithoutALetterClearsAtOnce) {
    open({record({.id = 1, .episode = 1})});
    EXPECT_FALSE(find<PaneButton>("clearHandoffsButton")->isVisibleTo(reader.get()))
        << "one record: no header button";
    EXPECT_FALSE(find<QWidget>("awayNavigation")->isVisibleTo(reader.get())) << "one record: no pager";
    find<PaneButton>("handoffClear")->click();
    EXPECT_EQ(stage(), Stage::saving) << "no confirmation for one record without a letter";
    EXPECT_EQ(focusLeft, 1);
    ASSERT_TRUE(settled());
    EXPECT_EQ(stage(), std::nullopt);
    EXPECT_TRUE(store->snapshot().records.empty());
    // The second sentence comes from `sessionsOwingWork`, which the fixture answers with 1.
    EXPECT_EQ(messages, std::vector<std::string>{"Handoffs cleared. 1 session still owes work."});
    EXPECT_EQ(messageColours.back(), nullptr) << "the first run in the message's own colour";
    EXPECT_TRUE(reader->readerRecords().empty());
    EXPECT_TRUE(reader->entry().hidden);
}

TEST_F(AwayHandoffReader, ALetterOrTheKeyboardAsksFirst) {
    // Finished 100 seconds ago against 600 for `plain`, so this report sorts first and is the one
    // whose button is read below.
    auto withLetter = record({.id = 1, .episode = 1, .finishedAgo = 100});
    withLetter.watchLetter = WatchLetter{};
    const auto plain = record({.id = 2, .episode = 1});
    open({withLetter, plain});
    EXPECT_EQ(find<PaneButton>("handoffClear")->text(), "Clear handoff…");
    // The second argument says whether the request came from the keyboard. With false, only the
    // unread letter can be the reason for asking.
    reader->clearing().requestClear({withLetter}, false);
    EXPECT_EQ(stage(), Stage::confirming) << "an unread letter asks first";
    EXPECT_NE(find<TextLabel>("handoffConfirmation"), nullptr);
    reader->clearing().cancelClear();
    EXPECT_EQ(stage(), std::nullopt);
    EXPECT_EQ(find<TextLabel>("handoffConfirmation"), nullptr);
    reader->clearing().requestClear({plain}, true);
    EXPECT_EQ(stage(), Stage::confirming) << "the keyboard always asks";
    reader->clearing().requestClear({withLetter}, true);
    EXPECT_EQ(reader->clearing().request()->records, std::vector<AwayHandoff>{plain})
        << "a second request while one is pending is ignored";
    reader->showAwayHandoffs();
    EXPECT_EQ(stage(), std::nullopt) << "opening the reader again drops the confirmation";
}

TEST_F(AwayHandoffReader, ReportsStillOpenOrWritingCannotBeCleared) {
    open({record({.id = 1, .episode = 1, .state = AwayHandoff::State::preparing})});
    EXPECT_FALSE(find<PaneButton>("handoffClear")->isEnabled());
    // Goes around the disabled button, and uses the keyboard flag that would otherwise ask for
    // confirmation, to show that the request itself is refused.
    reader->clearing().requestClear(reader->readerRecords(), true);
    EXPECT_EQ(stage(), std::nullopt);
}

// Period 2 closed 3000 seconds ago and is the older one. The clear button counts the two reports
// of period 1, while the entry title counts all three.
TEST_F(AwayHandoffReader, ConfirmingSeveralSavesThemAndHoldsBackTheOlderPeriod) {
    open({record({.id = 1, .episode = 1}), record({.id = 2, .episode = 1}),
          record({.id = 3, .episode = 2, .closedAgo = 3000})});
    auto* clearAll = find<PaneButton>("clearHandoffsButton");
    ASSERT_TRUE(clearAll->isVisibleTo(reader.get()));
    EXPECT_EQ(clearAll->text(), "Clear 2 from this period…");
    EXPECT_EQ(reader->entry().title, "3 saved handoffs ›");
    clearAll->click();
    EXPECT_EQ(stage(), Stage::confirming);
    EXPECT_FALSE(clearAll->isVisibleTo(reader.get())) << "hidden while a clear is asked for";
    find<PaneButton>("handoffConfirm")->click();
    EXPECT_EQ(stage(), Stage::saving);
    EXPECT_NE(find<TextLabel>("handoffClearing"), nullptr);
    // A second call during the save must not start another one; the single message checked below
    // would otherwise appear twice.
    reader->clearing().performClear(reader->clearing().request()->records);
    ASSERT_TRUE(settled());
    EXPECT_EQ(ids(store->snapshot().records), std::vector<int>{3});
    EXPECT_EQ(messages, std::vector<std::string>{"Handoffs cleared. 1 session still owes work."});
    // `uuid(102)` is episode 2. Its report stays in the store but is held back from the reader
    // until the owner asks for earlier handoffs.
    EXPECT_EQ(reader->deferredEpisodeID(), uuid(102));
    EXPECT_TRUE(reader->readerRecords().empty());
    EXPECT_EQ(reader->entry(), (AwayHandoffReaderView::Entry{"View earlier handoffs ›", false}));
    // Ends the holding back, so the remaining report is listed again.
    reader->showAwayHandoffs();
    render();
    EXPECT_EQ(ids(reader->readerRecords()), std::vector<int>{3});
}

// The store throws on each save, so the retry fails as well and leads back to `failed`. The
// request stays alive between attempts, and only `cancelClear` ends it.
TEST_F(AwayHandoffReader, AFailedSaveOffersARetryAndKeepsTheRecords) {
    open({record({.id = 1, .episode = 1}), record({.id = 2, .episode = 1})}, true);
    find<PaneButton>("clearHandoffsButton")->click();
    find<PaneButton>("handoffConfirm")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(stage(), Stage::failed);
    EXPECT_TRUE(messages.empty()) << "the failed confirmation tells the owner";
    EXPECT_EQ(find<PaneButton>("handoffConfirm")->text(), "Retry");
    EXPECT_EQ(find<TextLabel>("handoffConfirmation")->text(),
              "Couldn’t clear 2 handoffs. Nothing was deleted.");
    EXPECT_EQ(store->snapshot().records.size(), 2u);
    // Retry saves at once and doesn't pass through `confirming` again.
    find<PaneButton>("handoffConfirm")->click();
    EXPECT_EQ(stage(), Stage::saving);
    ASSERT_TRUE(settled());
    EXPECT_EQ(stage(), Stage::failed);
    reader->clearing().cancelClear();
    EXPECT_EQ(stage(), std::nullopt);
}

TEST_F(AwayHandoffReader, AResultAfterTheSurfaceClosedLeavesItAlone) {
    open({record({.id = 1, .episode = 1}), record({.id = 2, .episode = 1})}, true);
    reader->clearing().requestClear(reader->readerRecords(), false);
    reader->clearing().performClear(reader->readerRecords());
    // Closed before the event loop is pumped, so the result arrives when nobody can see a failed
    // confirmation. With the surface open, the same failure would stay at `failed`.
    reader->surfaceClosed();
    EXPECT_EQ(stage(), Stage::saving) << "a save survives the surface closing";
    ASSERT_TRUE(settled());
    EXPECT_EQ(stage(), std::nullopt) << "the failure of a closed surface drops the request";
}

TEST_F(AwayHandoffReader, ChangedRecordsDropTheConfirmation) {
    const auto first = record({.id = 1, .episode = 1});
    open({first, record({.id = 2, .episode = 1})});
    reader->clearing().requestClear(reader->readerRecords(), false);
    auto changed = reader->readerRecords();
    // Ids and count stay the same and only the text differs, which shows that the comparison
    // covers a record's content.
    changed[1].summary = "A later report.";
    // Only the reader gets the changed list; the store keeps the old one. That difference is what
    // the second half of the test needs.
    reader->applyAwayHandoffs(AwayHandoffSnapshot::make(changed, std::nullopt));
    render();
    EXPECT_EQ(stage(), std::nullopt);
    EXPECT_EQ(messages, std::vector<std::string>{handoffs::changedMessage});
    EXPECT_EQ(messageColours.back(), &palette::caution());

    messages.clear();
    // Asks the store to remove records that no longer match what it holds. It keeps both, and the
    // reader shows the same message as for a dropped confirmation.
    reader->clearing().performClear(changed);
    ASSERT_TRUE(settled());
    EXPECT_EQ(messages, std::vector<std::string>{handoffs::changedMessage}) << "the store removed nothing";
    EXPECT_EQ(store->snapshot().records.size(), 2u);
}

// The message names the last part of the path, even for a URL on another host. Text that is no URL
// has no such part, so its message ends after "open ".
TEST_F(AwayHandoffReader, OpenFolderOpensOnlyAnExistingLocalFolder) {
    const std::string existing = folder.path("app");
    std::filesystem::create_directory(existing);
    struct Case {
        const char* name;
        std::string repository;
        bool openerSucceeds;
        std::string message;
        // Tells a refusal before the opener was called from a failure reported by the opener,
        // since both give a "could not open" message.
        bool reachesOpener;
    };
    const std::vector<Case> cases = {
        {"an existing folder", *sys::fileURL(existing), true, "opened app", true},
        {"the opener fails", *sys::fileURL(existing), false, "could not open app", true},
        {"a folder that is gone", *sys::fileURL(folder.path("gone")), true, "could not open gone", false},
        {"a file, not a folder", *sys::fileURL(folder.path(std::string(AwayHandoffStore::fileName))), true,
         "could not open away-handoffs.json", false},
        {"another host", "file://elsewhere.example/srv/app", true, "could not open app", false},
        {"not a file URL", "https://example.com/app", true, "could not open app", false},
        {"no URL at all", "app; rm -rf ~", true, "could not open ", false},
    };
    open({record({.id = 1, .episode = 1})});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        messageColours.clear();
        opened.clear();
        openSucceeds = c.openerSucceeds;
        // The repository is read from the record passed in, so the stored report needn't change
        // for each case.
        reader->openFolder(record({.id = 1, .episode = 1, .repository = c.repository}));
        ASSERT_TRUE(testing::pumpUntil([&] { return !messages.empty(); }));
        EXPECT_EQ(messages.front(), c.message);
        EXPECT_EQ(messageColours.front(),
                  c.message.starts_with("opened") ? &palette::secondaryLabel() : &palette::caution());
        EXPECT_EQ(opened.size(), c.reachesOpener ? 1u : 0u);
    }
}

TEST_F(AwayHandoffReader, TheLettersMarkReadActionSaysSoOnlyWhenItFails) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing store" : "store");
        auto withLetter = record({.id = 1, .episode = 1});
        withLetter.watchLetter = WatchLetter{};
        // Both rounds share the folder, so the file saved by the first goes before the second
        // writes its own.
        std::filesystem::remove(folder.path(std::string(AwayHandoffStore::fileName)));
        messages.clear();
        messageColours.clear();
        open({withLetter}, failing);
        ASSERT_TRUE(letterAction) << "an unread letter offers to be marked read";
        letterAction();
        if (failing) {
            ASSERT_TRUE(testing::pumpUntil([&] { return !messages.empty(); }));
            EXPECT_EQ(messages, std::vector<std::string>{handoffs::letterNotMarkedMessage});
            EXPECT_EQ(messageColours.front(), &palette::negative());
            // The failed save leaves the letter unread in the store's snapshot too, not only on
            // disk.
            EXPECT_TRUE(store->snapshot().records.front().hasUnreadWatchLetter());
        } else {
            ASSERT_TRUE(testing::pumpUntil(
                [&] { return !store->snapshot().records.front().hasUnreadWatchLetter(); }));
            EXPECT_TRUE(messages.empty());
            // The read date is the reader's `now` callback, not the system clock.
            EXPECT_EQ(store->snapshot().records.front().watchLetterReadAt, now);
            // The new snapshot is handed over by hand. The next render then calls `letterView`
            // without an action, which empties `letterAction`.
            reader->applyAwayHandoffs(store->snapshot());
            render();
            EXPECT_FALSE(letterAction) << "a letter read offers nothing more";
        }
    }
}

TEST_F(AwayHandoffReader, PagerAndPlainText) {
    auto titled = record({.id = 1, .episode = 1});
    // Holds markup and a right-to-left override, a character that is invisible and can reorder the
    // text after it. The label must show the tags as typed and spell the override out.
    titled.title = "<b>x</b> \u202E<img src=a>";
    open({titled, record({.id = 2, .episode = 1}), record({.id = 3, .episode = 1})});
    EXPECT_EQ(find<TextLabel>("handoffTitle")->text(), "<b>x</b> \\u{202e}<img src=a>");
    EXPECT_EQ(reader->selectedHandoffID(), uuid(1));
    reader->moveHandoff(1);
    EXPECT_EQ(reader->selectedHandoffID(), uuid(2));
    EXPECT_EQ(find<TextLabel>("handoffTitle")->text(), "app") << "no title: the repository's folder";
    // From index 1 a step of 5 would land on 6 in a list of three. The move is ignored, not cut
    // down to the last page.
    reader->moveHandoff(5);
    EXPECT_EQ(reader->selectedHandoffID(), uuid(2)) << "no page past the end";
    // A `QLabel` guesses by default whether its text is rich text, so record text goes through
    // `TextLabel` instead.
    EXPECT_TRUE(reader->findChildren<QLabel*>().isEmpty());
}

// Draws the reader and its confirmation in light and dark; it makes no comparison itself. The
// width is fixed so that line breaks don't depend on the window.
TEST_F(AwayHandoffReader, Pictures) {
    auto owes = record({.id = 1, .episode = 1, .owed = {{"git push --force origin main"}, 1}});
    owes.title = "Refactor the payment flow";
    owes.summary = "Moved the card checks into one module. Two tests still fail on CI.";
    open({owes, record({.id = 2, .episode = 1}), record({.id = 3, .episode = 1})});
    for (const bool dark : {false, true}) {
        reader->setFixedWidth(420);
        testing::writeQueuePicture(*reader, "away-handoff-reader", dark);
    }
    // Three reports need a confirmation, so this click leaves it showing for the second pair of
    // pictures.
    find<PaneButton>("clearHandoffsButton")->click();
    for (const bool dark : {false, true})
        testing::writeQueuePicture(*reader, "away-handoff-confirmation", dark);
}

}  // namespace
}  // namespace glim::app
