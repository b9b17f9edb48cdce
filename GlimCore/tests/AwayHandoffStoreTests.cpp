/*
 * Drives the away hand-off store over a real file in a temporary directory and compares what it
 * holds in memory, what it publishes to its streams and what it has saved. Status changes open and
 * close episodes; prepared sessions gain records that a report, a deadline or giving up then
 * settles; letters, read marks and removals follow on settled ones. Callers hand back copies of
 * the records they saw, and the store acts on them when they still match. The fixture's writer
 * counts saves and can be made to fail, which tells a refused call from a change.
 */
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "GlimCore/OwnerStatus/OwnerStatusController.hpp"
#include "GlimCore/tests/OwnerStatusFixtures.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using State = AwayHandoff::State;
using glim::testing::contents;

// Dates count seconds from 2001-01-01 UTC: 794066400 + 978307200 gives the Unix time 1772373600,
// which is the moment named here.
const Date start = Date{794'066'400};  // 2026-03-01T14:00:00Z
const HarnessIdentity codex{{"codex"}, "Codex", {"neutral"}, "#10a37f"};

SessionID session(const std::string& native) {
    return {HarnessID{"codex"}, native};
}

// The default kind is the one that settles a record; the test of gathered replies passes tool and
// toolOutput to show that they do not.
OutputEntry reply(std::string text, OutputEntry::Kind kind = OutputEntry::Kind::assistant) {
    OutputEntry entry;
    entry.kind = kind;
    entry.text = std::move(text);
    return entry;
}

class AwayHandoffStoreTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and the next two paths are each made from
    // the one before, so this order has to stay.
    glim::testing::TemporaryDirectory temporary{"glim-away"};
    std::string stateDirectory = temporary.path("state/glim");
    std::string file = stateDirectory + "/away-handoffs.json";
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    // Counts the saves that reach the default writer. A save refused by the failing flag throws
    // before the count, so it does not show here.
    int writes = 0;
    bool failing = false;

    // The default writer, counted, and failing on demand.
    std::shared_ptr<AwayHandoffStore> store() {
        // Each call makes a new store over the same file, which is how the tests act out a
        // restart. The writer refers to the fixture, so the count runs on across stores, and no
        // store may save after the fixture is gone.
        return AwayHandoffStore::make(
            file,
            [this](const std::string& bytes, const std::string& path) {
                if (failing) throw Error("the disk is full");
                ++writes;
                AwayHandoffStore::writeDocument(bytes, path);
            },
            clock);
    }

    // Reads and decodes the file anew at each call, so it shows what a store made next would load,
    // not what the present one holds in memory.
    AwayHandoffDocument onDisk() const {
        return json::decode<AwayHandoffDocument>(json::parseJson(contents(file)));
    }
};

TEST_F(AwayHandoffStoreTest, TheDocumentIsWrittenSortedIndentedAndPrivate) {
    const auto away = store();
    away->followOwnerStatus(OwnerStatus::away, start);
    const AwayHandoff record = *away->prepare(session("s/1"), nullptr, codex, true, start.advanced(0.5));
    const std::string episode = away->snapshot().activeEpisodeID->uuidString();
    EXPECT_EQ(contents(file), R"({
  "activeEpisode" : {
    "id" : ")" + episode + R"(",
    "startedAt" : 794066400
  },
  "records" : [
    {
      "completedAt" : 794066400.5,
      "episodeID" : ")" + episode +
                                  R"(",
      "episodeStartedAt" : 794066400,
      "harness" : {
        "accentHex" : "#10a37f",
        "displayName" : "Codex",
        "id" : {
          "rawValue" : "codex"
        },
        "spriteVariant" : {
          "rawValue" : "neutral"
        }
      },
      "id" : ")" + record.id.uuidString() +
                                  R"(",
      "owed" : {
        "declinedQuestions" : 0,
        "deniedOperations" : []
      },
      "repository" : "file:\/\/\/",
      "session" : {
        "harness" : {
          "rawValue" : "codex"
        },
        "native" : "s\/1"
      },
      "settlementRevision" : ")" + record.settlementRevision->uuidString() +
                                  R"(",
      "state" : "preparing"
    }
  ]
})");
    // Read and write for the owner alone, and a directory that nobody else can enter.
    EXPECT_EQ(glim::testing::permissions(file), 0600u);
    EXPECT_EQ(glim::testing::permissions(stateDirectory), 0700u);

    away->followOwnerStatus(OwnerStatus::available, start.advanced(60));
    // Closing drops the activeEpisode key altogether and stamps the closing time on the episode's
    // record instead.
    EXPECT_EQ(contents(file).find("activeEpisode"), std::string::npos);
    EXPECT_EQ(onDisk().records.at(0).episodeClosedAt, start.advanced(60));
}

TEST_F(AwayHandoffStoreTest, EpisodesOpenOnAwayAndCloseOnAnythingElse) {
    const auto away = store();
    auto updates = away->updates();
    EXPECT_EQ(updates.tryNext(), AwayHandoffSnapshot{});  // the current one, though nothing changed

    // With no episode open, a status other than away changes nothing, so there is no save, no file
    // and no update.
    away->followOwnerStatus(OwnerStatus::busy, start);
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(updates.tryNext(), std::nullopt);

    away->followOwnerStatus(OwnerStatus::away, start);
    const AwayHandoffDocument first = onDisk();
    // A repeated away saves and publishes once more, yet the document is equal: the episode keeps
    // its id and its start rather than moving on by 30 seconds.
    away->followOwnerStatus(OwnerStatus::away, start.advanced(30));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(onDisk(), first);
    EXPECT_EQ(onDisk().activeEpisode->startedAt, start);
    ASSERT_TRUE(updates.tryNext().has_value());
    ASSERT_TRUE(updates.tryNext().has_value());

    EXPECT_EQ(away->prepare(session("a"), nullptr, codex, true, start.advanced(40))->state, State::preparing);
    // A session that cannot prepare still gets a record, with the reason in it, so the owner sees
    // it on return.
    EXPECT_EQ(away->prepare(session("b"), nullptr, codex, false, start.advanced(41))->unavailableReason,
              "This session cannot prepare an Away handoff.");
    away->followOwnerStatus(OwnerStatus::off, start.advanced(90));
    const AwayHandoffSnapshot closed = away->snapshot();
    EXPECT_EQ(closed.activeEpisodeID, std::nullopt);
    EXPECT_EQ(closed.returnedRecords().size(), 2u);
    for (const AwayHandoff& record : closed.records) EXPECT_EQ(record.episodeClosedAt, start.advanced(90));
    // There is no open episode to join any more, so no record is made.
    EXPECT_EQ(away->prepare(session("c"), nullptr, codex, true, start.advanced(100)), std::nullopt);
    // Two for away, two for the prepared sessions and one for closing; the refused prepare adds
    // none.
    EXPECT_EQ(writes, 5);
}

TEST_F(AwayHandoffStoreTest, PreparingAgainStartsTheRecordOverUnderItsId) {
    const auto away = store();
    away->followOwnerStatus(OwnerStatus::away, start);
    const AwayHandoff first = *away->prepare(session("s"), nullptr, codex, true, start.advanced(10));
    EXPECT_EQ(first.repository, "file:///");
    EXPECT_EQ(first.title, std::nullopt);
    EXPECT_EQ(first.summary, std::nullopt);
    EXPECT_EQ(first.owed, OwedWork{});
    const AwayHandoff ready = *away->receiveHandoff(session("s"), reply("  Done.\n\n\n\nAll green. "),
                                                    nullptr, codex, start.advanced(20));
    EXPECT_EQ(ready.summary, "  Done.\n\n\n\nAll green. ");  // settled reports are kept as received
    const AwayHandoff again = *away->prepare(session("s"), nullptr, codex, true, start.advanced(30));
    // The record keeps its id but gets a new settlement revision. The revision is what makes a
    // copy taken before this call out of date.
    EXPECT_EQ(again.id, first.id);
    EXPECT_NE(again.settlementRevision, ready.settlementRevision);
    EXPECT_EQ(again.state, State::preparing);
    EXPECT_EQ(again.summary, std::nullopt);
    // The record was replaced in place; there is no second one for the session.
    EXPECT_EQ(away->snapshot().records, std::vector<AwayHandoff>{again});
}

TEST_F(AwayHandoffStoreTest, ReportsSettleTheirRecordOrStartAReadyOne) {
    const auto away = store();
    away->followOwnerStatus(OwnerStatus::away, start);
    away->prepare(session("s"), nullptr, codex, true, start.advanced(10));
    // The limit is 300 seconds from preparing, and the limit itself counts as overdue. Prepared at
    // 10, the record is 299.9 seconds old here and stays; at 310 it is exactly 300 seconds old and
    // expires.
    away->expireOverdue(start.advanced(309.9));
    EXPECT_EQ(away->snapshot().records.at(0).state, State::preparing);
    away->expireOverdue(start.advanced(310));
    const AwayHandoff expired = away->snapshot().records.at(0);
    EXPECT_EQ(expired.state, State::unavailable);
    EXPECT_EQ(expired.timedOut, true);
    EXPECT_EQ(expired.unavailableReason, "The handoff didn\u2019t arrive within five minutes.");

    // A report 600 seconds after preparing still settles the expired record and takes back the
    // timeout and its reason. The completion time stays that of preparing, 10, and does not move
    // to the arrival at 610.
    const AwayHandoff late =
        *away->receiveHandoff(session("s"), reply("Late report"), nullptr, codex, start.advanced(610));
    EXPECT_EQ(late.state, State::ready);
    EXPECT_EQ(late.timedOut, std::nullopt);
    EXPECT_EQ(late.unavailableReason, std::nullopt);
    EXPECT_EQ(late.completedAt, start.advanced(10));

    const int before = writes;
    // The record is already ready, so a second report neither replaces it nor starts another.
    EXPECT_EQ(away->receiveHandoff(session("s"), reply("again"), nullptr, codex, start.advanced(700)),
              std::nullopt);
    // This session has no record, and the report is dated a second before the episode began, so it
    // does not start one.
    EXPECT_EQ(away->receiveHandoff(session("t"), reply("early"), nullptr, codex, start.advanced(-1)),
              std::nullopt);
    EXPECT_EQ(writes, before);

    const AwayHandoff fresh =
        *away->receiveHandoff(session("t"), reply("  a\r\n\r\n\r\nb  "), nullptr, codex, start.advanced(800));
    EXPECT_EQ(fresh.state, State::ready);
    // A report that starts its own record is tidied: the ends are trimmed, CRLF becomes LF and the
    // run of blank lines shrinks to one. A report that settles a prepared record is kept as it
    // came, as the test before this shows.
    EXPECT_EQ(fresh.summary, "a\n\nb");
    EXPECT_EQ(fresh.completedAt, start.advanced(800));
}

// The two tie-breaks differ on purpose: a report settles the one stored last, giving up takes the
// first.
TEST_F(AwayHandoffStoreTest, EqualCompletionTimesBreakTiesBothWays) {
    const auto away = store();
    away->followOwnerStatus(OwnerStatus::away, start);
    const AwayHandoff first = *away->prepare(session("s"), nullptr, codex, true, start.advanced(10));
    away->followOwnerStatus(OwnerStatus::available, start.advanced(20));
    // The second episode begins at 5, before the first one closed at 20. The store takes times as
    // given, which lets both records share the completion time 10 while they belong to different
    // episodes.
    away->followOwnerStatus(OwnerStatus::away, start.advanced(5));
    const AwayHandoff second = *away->prepare(session("s"), nullptr, codex, true, start.advanced(10));

    EXPECT_EQ(away->receiveHandoff(session("s"), reply("r"), nullptr, codex, start.advanced(10))->id,
              second.id);
    // By now the second record is ready, which leaves the first as the one still preparing. After
    // this call none is left, so the next one returns nothing.
    const AwayHandoff marked = *away->markUnavailable(session("s"), "The session ended.", "last words");
    EXPECT_EQ(marked.id, first.id);
    EXPECT_EQ(marked.summary, "last words");
    EXPECT_EQ(away->markUnavailable(session("s"), "again", std::nullopt), std::nullopt);
}

TEST_F(AwayHandoffStoreTest, MarkingUnavailableChangesOnlyTheLaterPreparingRecord) {
    const auto away = store();
    away->followOwnerStatus(OwnerStatus::away, start);
    // Closing an episode does not settle its preparing records, so this one is still a candidate
    // when the session is given up during the next episode.
    const AwayHandoff earlier = *away->prepare(session("s"), nullptr, codex, true, start.advanced(10));
    away->followOwnerStatus(OwnerStatus::available, start.advanced(20));
    away->followOwnerStatus(OwnerStatus::away, start.advanced(30));
    const AwayHandoff later = *away->prepare(session("s"), nullptr, codex, true, start.advanced(40));
    // Both records are preparing; the completion time 40 wins over 10.
    EXPECT_EQ(away->markUnavailable(session("s"), "gone", std::nullopt)->id, later.id);
    for (const AwayHandoff& record : away->snapshot().records) {
        EXPECT_EQ(record.state, record.id == earlier.id ? State::preparing : State::unavailable);
    }
}

TEST_F(AwayHandoffStoreTest, GatheredRepliesSettleOnlyWhatTheCallerSaw) {
    const auto away = store();
    away->followOwnerStatus(OwnerStatus::away, start);
    const AwayHandoff a = *away->prepare(session("a"), nullptr, codex, true, start.advanced(1));
    const AwayHandoff b = *away->prepare(session("b"), nullptr, codex, true, start.advanced(2));
    const AwayHandoff c = *away->prepare(session("c"), nullptr, codex, true, start.advanced(3));
    const AwayHandoff d = *away->prepare(session("d"), nullptr, codex, true, start.advanced(4));
    // The copy d still has the right id, but its revision is now the old one.
    away->prepare(session("d"), nullptr, codex, true, start.advanced(5));  // a new revision
    const int before = writes;
    // Four replies that must settle nothing: a tool entry, an empty text, tool output, and a good
    // text for a copy that is out of date. As nothing changes, nothing is saved.
    away->receiveHandoffs({{a.id, reply("tool", OutputEntry::Kind::tool)},
                           {b.id, reply("", OutputEntry::Kind::assistant)},
                           {c.id, reply("out", OutputEntry::Kind::toolOutput)},
                           {d.id, reply("stale")}},
                          {a, b, c, d});
    EXPECT_EQ(writes, before);
    // A seen record without a reply is left waiting; it is not taken for a failure.
    away->receiveHandoffs({}, {a});
    EXPECT_EQ(writes, before);
    // Here b has no reply and stays as it is, while a settles; the whole call makes one save.
    away->receiveHandoffs({{a.id, reply("Report a")}}, {a, b});
    EXPECT_EQ(writes, before + 1);
    EXPECT_EQ(away->snapshot().records.at(0).summary, "Report a");
    EXPECT_EQ(away->snapshot().records.at(0).state, State::ready);
}

TEST_F(AwayHandoffStoreTest, AFailingWriterChangesNothing) {
    const auto away = store();
    away->followOwnerStatus(OwnerStatus::away, start);
    away->prepare(session("s"), nullptr, codex, true, start.advanced(10));
    auto updates = away->updates();
    // Takes the current snapshot off the stream, so that an empty stream further down proves that
    // nothing was published.
    updates.tryNext();
    const AwayHandoffSnapshot before = away->snapshot();
    const std::string bytes = contents(file);
    failing = true;
    // With a working writer each of these three would change something: settle the record, close
    // the episode, and expire a record that is 990 seconds old. The save has to succeed before the
    // store's own state moves, or memory and file would part ways.
    EXPECT_THROW(away->receiveHandoff(session("s"), reply("r"), nullptr, codex, start.advanced(20)), Error);
    EXPECT_THROW(away->followOwnerStatus(OwnerStatus::available, start.advanced(30)), Error);
    EXPECT_THROW(away->expireOverdue(start.advanced(1000)), Error);
    EXPECT_EQ(away->snapshot(), before);
    EXPECT_EQ(contents(file), bytes);
    EXPECT_EQ(updates.tryNext(), std::nullopt);
    failing = false;
    // The same report goes through once the writer works again, so the failed attempts left
    // nothing half done.
    EXPECT_EQ(away->receiveHandoff(session("s"), reply("r"), nullptr, codex, start.advanced(20))->state,
              State::ready);
}

// Nothing of a damaged file is lost: the store starts empty and keeps the bytes aside.
TEST_F(AwayHandoffStoreTest, AnUnreadableFileIsMovedAsideBeforeTheFirstSave) {
    const std::string good = R"({"records":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
                             R"("episodeID":"00000000-0000-4000-8000-000000000001",)"
                             R"("session":{"harness":{"rawValue":"codex"},"native":"s1"},)"
                             R"("harness":{"id":{"rawValue":"codex"},"displayName":"Codex",)"
                             R"("spriteVariant":{"rawValue":"neutral"},"accentHex":"#10a37f"},)"
                             R"("repository":"file:\/\/\/","completedAt":700000000,"state":"ready",)"
                             R"("owed":{"deniedOperations":[],"declinedQuestions":0}}]})";
    // The undamaged text must decode, otherwise the cases below could fail for a reason other than
    // their one replacement.
    ASSERT_EQ(json::decode<AwayHandoffDocument>(json::parseJson(good)).records.size(), 1u);
    struct Case {
        std::string name;
        std::string from;
        std::string to;
    };
    // Each case replaces the first place where its text occurs. The last one turns the closing
    // "}]}" into "}", which leaves the list and the outer object open.
    const std::vector<Case> cases = {
        {"no owed work", R"(,"owed":{"deniedOperations":[],"declinedQuestions":0})", ""},
        {"an unknown state", R"("ready")", R"("done")"},
        {"a number for a text", R"("native":"s1")", R"("native":1)"},
        {"no records", R"({"records":)", R"({"items":)"},
        {"not JSON", "}]}", "}"},
    };
    // The stamp is the clock's time in whole seconds: 14:00:00 plus 60.7 seconds is 14:01:00.7,
    // and the fraction is dropped.
    const std::string aside = file + ".unreadable-20260301T140100Z";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one clock time and so one name for the file set aside. Without an empty
        // directory the second case would find that name taken.
        std::filesystem::remove_all(stateDirectory);
        std::filesystem::create_directories(stateDirectory);
        std::string damaged = good;
        damaged.replace(damaged.find(c.from), c.from.size(), c.to);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the store reads it. Binary mode keeps the bytes as they are on every
        // platform.
        std::ofstream(file, std::ios::binary) << damaged;

        glim::testing::CapturedLog log("away-handoff");
        clock->setNow(start.advanced(60.7));
        const auto away = store();
        EXPECT_EQ(away->snapshot(), AwayHandoffSnapshot{});
        EXPECT_EQ(contents(file), damaged);  // nothing is written by loading
        // The first save moves the damaged file aside and then writes a new one in its place.
        away->followOwnerStatus(OwnerStatus::away, start);
        EXPECT_EQ(contents(aside), damaged);
        EXPECT_EQ(onDisk().records.size(), 0u);
        EXPECT_EQ(log.messages(sys::LogLevel::warning),
                  std::vector<std::string>{"moved the unreadable away hand-off file " + file + " aside to " +
                                           aside});
        // A second save moves nothing, as the file there is now the store's own; the directory
        // still holds two names.
        away->followOwnerStatus(OwnerStatus::away, start);
        EXPECT_EQ(glim::testing::namesIn(stateDirectory),
                  (std::vector<std::string>{"away-handoffs.json",
                                            "away-handoffs.json.unreadable-20260301T140100Z"}));
    }

    // The name is taken: the save fails and both files stay.
    std::filesystem::remove_all(stateDirectory);
    std::filesystem::create_directories(stateDirectory);
    std::ofstream(file, std::ios::binary) << "{";
    // The clock still stands at the time set in the loop, so this is the very name the store will
    // want.
    std::ofstream(aside, std::ios::binary) << "earlier";
    writes = 0;
    const auto away = store();
    EXPECT_THROW(away->followOwnerStatus(OwnerStatus::away, start), Error);
    EXPECT_EQ(contents(file), "{");
    EXPECT_EQ(contents(aside), "earlier");
    // The writer was not reached: moving aside comes first, and when it fails the save stops
    // before it can overwrite the damaged bytes.
    EXPECT_EQ(writes, 0);
}

// A missing file is an ordinary first start: there are no bytes to keep, so no second name
// appears.
TEST_F(AwayHandoffStoreTest, AMissingFileIsNotSetAside) {
    const auto away = store();
    away->followOwnerStatus(OwnerStatus::away, start);
    EXPECT_EQ(glim::testing::namesIn(stateDirectory), std::vector<std::string>{"away-handoffs.json"});
}

// The store together with copies of the two settled records, as a caller would have seen them once
// the episode was over.
struct Returned {
    std::shared_ptr<AwayHandoffStore> away;
    AwayHandoff ready;
    AwayHandoff unavailable;
};

// Two records of a closed episode: one ready, one unavailable; a third session still preparing.
Returned returnedEpisode(std::shared_ptr<AwayHandoffStore> away) {
    away->followOwnerStatus(OwnerStatus::away, start);
    away->prepare(session("r"), nullptr, codex, true, start.advanced(10));
    away->receiveHandoff(session("r"), reply("Report"), nullptr, codex, start.advanced(20));
    away->prepare(session("u"), nullptr, codex, false, start.advanced(30));
    away->prepare(session("p"), nullptr, codex, true, start.advanced(40));
    away->followOwnerStatus(OwnerStatus::available, start.advanced(50));
    // Copied after closing on purpose. A copy from before would lack episodeClosedAt and no longer
    // equal the stored record, and clearHandoffs would turn it down.
    const std::vector<AwayHandoff> records = away->snapshot().records;
    return {away, records.at(0), records.at(1)};
}

// The session and the completion time tie a letter to its record; the findings are left empty.
WatchLetter letterFor(const AwayHandoff& record) {
    return WatchLetter{codex, record.session, record.completedAt, {}};
}

TEST_F(AwayHandoffStoreTest, LettersAttachOnlyToTheRecordTheyWereWrittenFor) {
    auto [away, ready, unavailable] = returnedEpisode(store());
    WatchLetter otherSession = letterFor(ready);
    otherSession.session = session("x");
    WatchLetter otherTime = letterFor(ready);
    // A microsecond is enough to differ. Doubles of this size, near 7.9e8, lie about 1.2e-7 apart,
    // so the sum is another number, and the times are compared exactly.
    otherTime.completedAt = ready.completedAt.advanced(1e-6);
    AwayHandoff staleRevision = ready;
    staleRevision.settlementRevision = UUID::random();
    struct Case {
        std::string name;
        WatchLetter letter;
        AwayHandoff seen;
    };
    // The first two cases alter the letter, the third alters the copy of the record, and the last
    // is a matching pair whose record is in the wrong state.
    const std::vector<Case> mismatches = {
        {"another session", otherSession, ready},
        {"another completion time", otherTime, ready},
        {"another revision", letterFor(ready), staleRevision},
        {"a record that is not ready", letterFor(unavailable), unavailable},
    };
    const int before = writes;
    for (const Case& c : mismatches) EXPECT_FALSE(away->attachWatchLetter(c.letter, c.seen)) << c.name;
    EXPECT_EQ(writes, before);

    EXPECT_TRUE(away->attachWatchLetter(letterFor(ready), ready));
    // Copied again after the attachment, because a letter is marked read through a copy that
    // contains it.
    AwayHandoff withLetter = away->snapshot().records.at(0);
    away->markWatchLetterRead(withLetter, start.advanced(100));
    // The first reading counts: the time stays at 100 and does not move to 200.
    away->markWatchLetterRead(withLetter, start.advanced(200));
    EXPECT_EQ(away->snapshot().records.at(0).watchLetterReadAt, start.advanced(100));
    // The record has a letter, so a reason for having none is not stored.
    away->markWatchLetterUnavailable("no budget", withLetter);
    EXPECT_EQ(away->snapshot().records.at(0).watchUnavailableReason, std::nullopt);

    // A second letter replaces the first and is unread again.
    WatchLetter second = letterFor(ready);
    second.findings.push_back({.title = "Tests skipped"});
    // The copy in ready was taken before the first letter, yet it is accepted: attaching a letter
    // does not give the record a new settlement revision.
    EXPECT_TRUE(away->attachWatchLetter(second, ready));
    // Builds what a reader with the first letter still on screen would send. The stored letter is
    // the second by now, so marking this copy read must leave the new one unread.
    withLetter.watchLetter = letterFor(ready);
    withLetter.watchLetterReadAt.reset();
    away->markWatchLetterRead(withLetter, start.advanced(300));  // a copy with the other letter
    EXPECT_TRUE(away->snapshot().records.at(0).hasUnreadWatchLetter());

    // A record that is not ready cannot take a letter, but it can take the reason why there is
    // none.
    away->markWatchLetterUnavailable("no budget", unavailable);
    EXPECT_EQ(away->snapshot().records.at(1).watchUnavailableReason, "no budget");
}

// A save encodes again only the records that changed; after every kind of change, and after a
// reload, the file still holds the whole current document, byte for byte as its JSON form.
TEST_F(AwayHandoffStoreTest, EverySaveWritesTheWholeCurrentDocument) {
    // The steps hold this variable by reference, because one of them puts a reloaded store in its
    // place.
    auto away = store();
    const auto recordOf = [&](const std::string& native) {
        for (const AwayHandoff& record : away->snapshot().records)
            if (record.session == session(native)) return record;
        // A step that names a session without a record should fail loudly instead of acting on
        // some other one.
        throw std::logic_error("no record of " + native);
    };
    // Every step builds on those before it and must save exactly once, as the count at the end
    // relies on that. Take the expiry at 303: b was prepared at 2 and is 301 seconds old, so it
    // expires; a was prepared again at 5 and is 298 seconds old, so it stays. That is why the late
    // report then goes to b and the giving up to a.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"away", [&] { away->followOwnerStatus(OwnerStatus::away, start); }},
        {"prepared", [&] { away->prepare(session("a"), nullptr, codex, true, start.advanced(1)); }},
        {"another prepared", [&] { away->prepare(session("b"), nullptr, codex, true, start.advanced(2)); }},
        {"one that cannot prepare",
         [&] { away->prepare(session("c"), nullptr, codex, false, start.advanced(3)); }},
        {"settled",
         [&] {
             away->receiveHandoff(session("a"), reply("Report \"a\""), nullptr, codex, start.advanced(4));
         }},
        {"prepared again", [&] { away->prepare(session("a"), nullptr, codex, true, start.advanced(5)); }},
        {"expired", [&] { away->expireOverdue(start.advanced(303)); }},
        {"late report",
         [&] { away->receiveHandoff(session("b"), reply("late"), nullptr, codex, start.advanced(310)); }},
        {"given up", [&] { away->markUnavailable(session("a"), "The session ended.", "last \u00e9"); }},
        {"closed", [&] { away->followOwnerStatus(OwnerStatus::available, start.advanced(400)); }},
        {"letter", [&] { away->attachWatchLetter(letterFor(recordOf("b")), recordOf("b")); }},
        {"letter read", [&] { away->markWatchLetterRead(recordOf("b"), start.advanced(500)); }},
        {"reloaded and changed",
         [&] {
             // Loading writes nothing, so this step too counts one save. That save also shows that
             // records read from the file go back out as the same bytes.
             away = store();
             away->markWatchLetterUnavailable("no budget", recordOf("c"));
         }},
        {"removed", [&] { away->removeHandoff(recordOf("a").id); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        const AwayHandoffDocument written = onDisk();
        const std::optional<UUID> episode =
            written.activeEpisode ? std::optional<UUID>(written.activeEpisode->id) : std::nullopt;
        // Two checks work together. This one says that the file's content equals the store's
        // memory; the next says that the file's bytes are the standard form of that content.
        EXPECT_EQ(AwayHandoffSnapshot::make(written.records, episode), away->snapshot());
        EXPECT_EQ(contents(file),
                  json::writeJson(json::encode(written), {.keyOrder = json::KeyOrder::sorted,
                                                          .layout = json::Layout::pretty,
                                                          .slashes = json::Slashes::escaped}));
    }
    EXPECT_EQ(writes, static_cast<int>(steps.size()));
}

// Dates come back bit for bit, so a store made from the file still matches what callers saw.
TEST_F(AwayHandoffStoreTest, ALetterAttachesToARecordSeenBeforeTheStoreWasReloaded) {
    clock->setNow(start);
    auto away = store();
    // The tenths and the third used here have no exact binary form. If the file held them rounded,
    // the completion time read back would be another number and the letter below would be refused.
    away->followOwnerStatus(OwnerStatus::away, start.advanced(0.1));
    away->prepare(session("r"), nullptr, codex, true, start.advanced(0.1 + 0.2));
    away->receiveHandoff(session("r"), reply("Report"), nullptr, codex, start.advanced(1));
    away->followOwnerStatus(OwnerStatus::available, start.advanced(1.0 / 3));
    const AwayHandoff seen = away->snapshot().records.at(0);
    // Lets go of the old store first, so that what follows can come from the file alone.
    away.reset();
    const auto reloaded = store();
    EXPECT_EQ(reloaded->snapshot().records.at(0), seen);
    EXPECT_TRUE(reloaded->attachWatchLetter(letterFor(seen), seen));
    EXPECT_TRUE(reloaded->clearHandoffs(reloaded->snapshot().records));
}

TEST_F(AwayHandoffStoreTest, ClearingTakesAWholeUnchangedReturnedEpisode) {
    auto [away, ready, unavailable] = returnedEpisode(store());
    // Taken now, while the record stands third; the episode opened next puts its own records ahead
    // of these.
    const AwayHandoff preparing = away->snapshot().records.at(2);
    away->followOwnerStatus(OwnerStatus::away, start.advanced(60));
    const AwayHandoff open = *away->prepare(session("o"), nullptr, codex, false, start.advanced(70));
    AwayHandoff changed = ready;
    changed.summary = "edited";
    struct Case {
        std::string name;
        std::vector<AwayHandoff> seen;
    };
    // One bad entry spoils the whole call: the valid ready record appears in three of these lists
    // and is not removed by any of them.
    const std::vector<Case> refusals = {
        {"nothing", {}},
        {"a preparing record", {ready, preparing}},
        {"two episodes", {ready, open}},
        {"a repeated id", {ready, ready}},
        {"a record that changed", {changed, unavailable}},
    };
    for (const Case& c : refusals) EXPECT_FALSE(away->clearHandoffs(c.seen)) << c.name;
    // Three records of the closed episode and one of the open one.
    EXPECT_EQ(away->snapshot().count(), 4u);

    ASSERT_TRUE(away->attachWatchLetter(letterFor(ready), ready));
    // Attaching goes by the revision, but clearing wants the records unchanged since they were
    // seen, and a new letter counts as a change. The owner cannot clear a letter that was not on
    // view.
    EXPECT_FALSE(away->clearHandoffs({ready, unavailable}));  // a letter came since
    std::vector<AwayHandoff> fresh;
    for (const AwayHandoff& record : away->snapshot().records) {
        // Gathers fresh copies of the settled records and leaves out the preparing one, which
        // would make the call refuse.
        if (record.episodeID == ready.episodeID && record.state != State::preparing) fresh.push_back(record);
    }
    EXPECT_TRUE(away->clearHandoffs(fresh));
    // What remains is the preparing record of the closed episode and the record of the open one.
    EXPECT_EQ(onDisk().records.size(), 2u);

    away->removeEpisode(open.episodeID);  // still open
    EXPECT_EQ(away->snapshot().count(), 2u);
    away->removeHandoff(preparing.id);  // still waiting for its report
    EXPECT_EQ(away->snapshot().count(), 2u);
}

// The owner's read of a returned period is written with the hand-offs: a store made again from
// the file (a restart) still has it, an earlier period read later changes nothing, and the records
// stay as they were, so what a reader saw still clears. A file from before the mark reads unread.
TEST_F(AwayHandoffStoreTest, AReadPeriodStaysReadAcrossARestart) {
    auto [away, ready, unavailable] = returnedEpisode(store());
    EXPECT_EQ(away->snapshot().readThrough, std::nullopt);
    // Until something is read the key is absent, so a file without it loads as unread.
    EXPECT_EQ(contents(file).find("readThrough"), std::string::npos);
    const std::vector<AwayHandoff> seen = away->snapshot().records;
    const Date closedAt = *ready.episodeClosedAt;
    away->markReadThrough(closedAt);
    const int written = writes;
    // The mark only moves forward. An hour earlier, or the same time again, changes nothing and
    // saves nothing.
    away->markReadThrough(closedAt.advanced(-3600));
    away->markReadThrough(closedAt);
    EXPECT_EQ(writes, written) << "an earlier or equal mark is kept as it is";
    // The mark belongs to the document and not to its records, which is why the copies in ready
    // and unavailable still match after the restart and can be cleared.
    EXPECT_EQ(away->snapshot().records, seen);
    away.reset();

    const auto restarted = store();
    EXPECT_EQ(restarted->snapshot().readThrough, closedAt);
    EXPECT_EQ(onDisk().readThrough, closedAt);
    EXPECT_TRUE(restarted->clearHandoffs({ready, unavailable}));
    EXPECT_EQ(restarted->snapshot().readThrough, closedAt) << "clearing keeps the mark";
}

TEST_F(AwayHandoffStoreTest, RemovingAClosedEpisodeLeavesItsPreparingRecords) {
    auto [away, ready, unavailable] = returnedEpisode(store());
    away->removeHandoff(unavailable.id);
    EXPECT_EQ(away->snapshot().count(), 2u);
    // Takes the ready record and leaves the preparing one, whose report may still come.
    away->removeEpisode(ready.episodeID);
    ASSERT_EQ(away->snapshot().count(), 1u);
    EXPECT_EQ(away->snapshot().records.at(0).state, State::preparing);
    const int before = writes;
    // The episode has nothing left that may be removed, so the second call does not save.
    away->removeEpisode(ready.episodeID);
    EXPECT_EQ(writes, before);
}

TEST(AwayHandoffSnapshot, OrdersOpenEpisodesFirstAndReturnsTheLastClosed) {
    // All records share one completion time, which leaves the closing times and the input order to
    // decide how they are sorted.
    AwayHandoff base{.id = UUID::random(), .episodeID = UUID::random(), .completedAt = Date{10}};
    AwayHandoff open = base;
    AwayHandoff older = base;
    older.id = UUID::random();
    older.episodeID = UUID::random();
    older.episodeClosedAt = Date{100};
    AwayHandoff newer = older;
    newer.id = UUID::random();
    newer.episodeID = UUID::random();
    newer.episodeClosedAt = Date{200};
    // Same episode and same closing time as newer, with an id of its own.
    AwayHandoff tie = newer;
    tie.id = UUID::random();

    // With just an open episode there is nothing to return to: no closed records, no latest
    // episode.
    const AwayHandoffSnapshot none = AwayHandoffSnapshot::make({open}, open.episodeID);
    EXPECT_TRUE(none.closedRecords().empty());
    EXPECT_EQ(none.latestClosedEpisodeID(), std::nullopt);
    EXPECT_TRUE(none.returnedRecords().empty());

    const AwayHandoffSnapshot snapshot = AwayHandoffSnapshot::make({older, newer, open, tie}, open.episodeID);
    // The open episode comes first, then closing time 200 before 100. The two that closed together
    // keep the order in which they were passed, newer before tie.
    EXPECT_EQ(snapshot.records, (std::vector<AwayHandoff>{open, newer, tie, older}));
    EXPECT_EQ(snapshot.latestClosedEpisodeID(), newer.episodeID);
    EXPECT_EQ(snapshot.returnedRecords(), (std::vector<AwayHandoff>{newer, tie}));
    EXPECT_EQ(snapshot.closedRecords().size(), 3u);
    // Given nullptr, the answer is simply the second argument.
    EXPECT_FALSE(AwayHandoffStore::shouldPrepareHandoff(nullptr, false));
    EXPECT_TRUE(AwayHandoffStore::shouldPrepareHandoff(nullptr, true));
}

// Saves never overlap and every subscriber sees the same snapshots in the same order.
TEST_F(AwayHandoffStoreTest, ConcurrentOperationsLeaveTheFileEqualToTheStore) {
    // This form of make takes the directory and names the file itself; it is the same file that
    // onDisk reads.
    const auto away = AwayHandoffStore::make(stateDirectory, clock);
    // Opened before the threads start, so that their calls find an episode to put records in.
    away->followOwnerStatus(OwnerStatus::away, start);
    // Both streams begin with the same snapshot, because nothing changes between the two calls.
    auto first = away->updates();
    auto second = away->updates();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&away, thread] {
            for (int round = 0; round < 20; ++round) {
                // Five sessions for a thread, 40 in all, each prepared four times over the 20
                // rounds. The thread's number in the name keeps two threads from preparing the
                // same session.
                const SessionID id = session(std::to_string(thread) + "-" + std::to_string(round % 5));
                const Date when = start.advanced(thread * 100 + round);
                away->prepare(id, nullptr, codex, true, when);
                away->receiveHandoff(id, reply("report"), nullptr, codex, when.advanced(1));
                // Expiry does reach across threads. Thread 7 in round 0 passes 1100, which is past
                // the limit for anything prepared up to 800, and so for every session here. A
                // record expired this way is still settled by its own thread's report.
                away->expireOverdue(when.advanced(400));
            }
        });
    }
    // The snapshot, the file and the streams can be compared once all threads are done and no save
    // is under way.
    for (std::thread& thread : threads) thread.join();
    const AwayHandoffSnapshot last = away->snapshot();
    EXPECT_EQ(AwayHandoffSnapshot::make(onDisk().records, onDisk().activeEpisode->id), last);
    std::vector<AwayHandoffSnapshot> seenFirst, seenSecond;
    while (auto snapshot = first.tryNext()) seenFirst.push_back(*snapshot);
    while (auto snapshot = second.tryNext()) seenSecond.push_back(*snapshot);
    // A low floor: the 160 calls to prepare would pass it by themselves. It shows that the streams
    // keep the steps in between and not just the latest state.
    EXPECT_GT(seenFirst.size(), 100u);
    EXPECT_EQ(seenFirst, seenSecond);
    EXPECT_EQ(seenFirst.back(), last);
}

TEST(AwayHandoffStoreUpdates, ADroppedStreamLeavesTheSubscribers) {
    glim::testing::TemporaryDirectory temporary{"glim-away"};
    const auto away = AwayHandoffStore::make(temporary.path());
    // Held in an optional so that it can be destroyed while the store lives on.
    std::optional<AsyncStream<AwayHandoffSnapshot>::Stream> dropped = away->updates();
    auto kept = away->updates();
    dropped.reset();
    // Publishing now has to pass over the dropped stream and still reach the other one.
    away->followOwnerStatus(OwnerStatus::away, Date{1});
    // One snapshot from subscribing and one from the episode that opened.
    EXPECT_TRUE(kept.tryNext().has_value());
    EXPECT_TRUE(kept.tryNext().has_value());
}

// The real controller over a real store: away opens an episode in the file, available closes it.
TEST(AwayHandoffStoreFollowing, TheOwnerStatusControllerOpensAndClosesEpisodes) {
    using namespace ownerstatus_test;
    glim::testing::TemporaryDirectory temporary{"glim-away"};
    World world;
    const std::string state = temporary.path("state");
    // The store and the controller share a clock and a state directory, so the times in the file
    // can be compared with the clock directly.
    const auto away = AwayHandoffStore::make(state, world.clock);
    OwnerStatusController owner(world.store, world.queue, Configuration{}, state, away,
                                &OwnerStatusController::writeStatus, world.clock);
    owner.setStatus(OwnerStatus::away);
    const auto read = [&] {
        return json::decode<AwayHandoffDocument>(json::parseJson(contents(state + "/away-handoffs.json")));
    };
    ASSERT_TRUE(read().activeEpisode.has_value());
    // The manual clock has not moved since the status was set, so the two times are equal and need
    // no tolerance.
    EXPECT_EQ(read().activeEpisode->startedAt, world.clock->now());
    away->prepare(session("s"), nullptr, codex, true, world.clock->now());
    // Without this step the closing time would equal the opening time, and the last check could
    // not tell them apart.
    world.clock->advance(std::chrono::seconds(90));
    owner.setStatus(OwnerStatus::available);
    EXPECT_FALSE(read().activeEpisode.has_value());
    EXPECT_EQ(read().records.at(0).episodeClosedAt, world.clock->now());
}

}  // namespace
}  // namespace glim
