/*
 * Tests transcript following at two levels: the helpers that remember offsets, choose a start
 * position and find line ends, and a whole AntigravityAdapter working on a temporary data folder.
 * The fixture writes transcripts of chosen ages, moves a manual clock to set off poll passes, and
 * reads followedTranscripts(), which maps each followed path to the offset handled so far. The
 * adapter works on real threads, so the tests wait in real time, with a bound, for an outcome
 * instead of assuming that a pass is over.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"
#include "GlimAdapterAntigravity/Transcripts/TranscriptFollowing.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/ResidentMemory.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::agy {
namespace {

using namespace std::chrono_literals;
namespace Following = TranscriptFollowing;

TEST(TranscriptFollowing, RecentOffsetsKeepTheNewest) {
    Following::RecentOffsets offsets;
    // 257 names go into a store that keeps 256, so just the oldest, c0, falls out.
    for (int index = 0; index < 257; ++index) offsets.remember(fmt::format("c{}", index), index, {1, 2});
    EXPECT_FALSE(offsets.contains("c0"));
    EXPECT_TRUE(offsets.contains("c1"));
    // Remembering c1 again replaces its offset and moves it to the newest place without adding an
    // entry. The store is still full, so adding x pushes out c2, by then the oldest.
    offsets.remember("c1", 99, {1, 3});
    offsets.remember("x", 1, {1, 1});
    EXPECT_TRUE(offsets.contains("c1")) << "remembering again makes it the newest";
    EXPECT_FALSE(offsets.contains("c2"));
    EXPECT_EQ(offsets.take("c1"), (Following::SavedOffset{99, {1, 3}}));
    // Taking an offset removes it, so a saved place can be used for one resume.
    EXPECT_EQ(offsets.take("c1"), std::nullopt);
}

TEST(TranscriptFollowing, StartPositionsReadNewSmallConversationsWholeAndNoBacklogBeyondTheLimit) {
    using Position = JSONLTailer::StartPosition;
    const Date since{1000};
    const std::uint64_t mebibyte = 1024 * 1024;
    struct Case {
        const char* name;
        // Unset where the file system gives no birth time. Such a file cannot be shown to be new,
        // so it is followed from its end.
        std::optional<Date> created;
        std::uint64_t size;
        std::optional<std::uint64_t> saved;
        // Overrides the rest: the replaced case has a birth time and size that would otherwise be
        // read from the beginning.
        bool replaced;
        Position position;
    };
    // Both limits are inclusive. A file created exactly at `since` counts as new, and a saved
    // offset of 100 is resumed when the size is 100 plus 8 MiB, but one byte more sends the
    // follower to the end. A file smaller than its saved offset cannot be the same text grown, so
    // it also starts at the end.
    const std::vector<Case> cases = {
        {"new and small", Date{1000}, mebibyte, std::nullopt, false, JSONLTailer::Beginning{}},
        {"new and large", Date{1001}, 9 * mebibyte, std::nullopt, false, JSONLTailer::End{}},
        {"older than the last scan", Date{999}, 10, std::nullopt, false, JSONLTailer::End{}},
        {"no birth time", std::nullopt, 10, std::nullopt, false, JSONLTailer::End{}},
        {"saved, grown a little", Date{1}, 100 + 8 * mebibyte, 100, false, JSONLTailer::Offset{100}},
        {"saved, grown too much", Date{1}, 101 + 8 * mebibyte, 100, false, JSONLTailer::End{}},
        {"saved, shrunk", Date{1}, 50, 100, false, JSONLTailer::End{}},
        {"replaced", Date{1000}, 10, std::nullopt, true, JSONLTailer::End{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Following::startPosition(c.created, c.size, since, c.saved, c.replaced), c.position);
    }
}

TEST(TranscriptFollowing, LineEndsAreFoundInTheLastWindow) {
    glim::testing::TemporaryDirectory directory{"glim-agy-follow"};
    const std::string lines = directory.write("lines", "a\nbb\nccc");
    const std::string none = directory.write("none", std::string(100, 'x'));
    // The last newline of the 8 bytes is at index 4, so the last complete line ends at offset 5
    // and "ccc" is still unfinished.
    EXPECT_EQ(Following::lastLineEnd(lines, 8, 65536), 5u);
    // The window reaches back to the start of the file, so finding no newline proves that the only
    // line begins at 0.
    EXPECT_EQ(Following::lastLineEnd(none, 100, 65536), 0u);
    // A window of 50 covers bytes 50 to 99. No newline there says nothing of the first half, so
    // the answer is unknown, not 0.
    EXPECT_EQ(Following::lastLineEnd(none, 100, 50), std::nullopt);
    // A size of 0 gives 0 even though the file is missing; with a size of 10 the same missing file
    // gives no answer.
    EXPECT_EQ(Following::lastLineEnd(directory.path("missing"), 0, 50), 0u);
    EXPECT_EQ(Following::lastLineEnd(directory.path("missing"), 10, 50), std::nullopt);
}

// Linux lists one entry per thread of the process in this folder.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Members are initialised in the order declared: `root` needs `directory`, and `clock` needs
// `realNow`. The manual clock starts at the real time because files get their birth time from the
// system, and touch() cannot set that.
struct Following20 {
    glim::testing::TemporaryDirectory directory{"glim-agy-follow"};
    std::string root = directory.path("data");
    Date realNow = Date::fromSystemClock(std::chrono::system_clock::now());
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(realNow);
    std::shared_ptr<AntigravityAdapter> adapter;

    // The index is padded to twelve digits, so 15 gives an identifier ending in 000000000015.
    static std::string id(int index) { return fmt::format("00000000-0000-4000-8000-{:012d}", index); }

    std::string path(int index) const {
        return root + "/brain/" + id(index) + "/.system_generated/logs/transcript_full.jsonl";
    }

    void write(int index, const std::string& contents, double secondsAgo,
               std::ios::openmode mode = std::ios::trunc) {
        std::filesystem::create_directories(std::filesystem::path(path(index)).parent_path());
        // The temporary stream closes at the end of this statement. Its bytes must reach the file
        // before touch() runs, or a later flush would set the modification time back to the real
        // one.
        std::ofstream(path(index), std::ios::binary | mode) << contents;
        touch(index, secondsAgo);
    }

    // A negative age puts the file ahead of the manual clock, which makes it newer than those
    // written before. Fractions of a second are dropped.
    void touch(int index, double secondsAgo) const {
        const auto when = clock->now().advanced(-secondsAgo).systemClock().time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when);
        const timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
        ::utimensat(AT_FDCWD, path(index).c_str(), times, 0);
    }

    Following20() {
        // State, data and the agy path all lie in the temporary folder, and no file is created at
        // the agy path.
        Configuration configuration;
        configuration.stateDirectoryPath = directory.path("state");
        configuration.adapterSettings["antigravity"] = {{"dataRoots", root},
                                                        {"agyPath", directory.path("no-agy")}};
        adapter =
            AntigravityAdapter::make(configuration, {},
                                     {.clock = clock,
                                      .internalRuns = std::make_shared<InternalRuns>(directory.path()),
                                      .liveSettings = [] { return AntigravityAdapter::SettingsMap{}; }});
    }

    // Poll passes until the followed set satisfies `settled`. Other threads sleep on the clock too,
    // so a pass is recognised by its outcome, and the clock moves on again in case the poll task
    // was not asleep yet when it last moved.
    template <class Predicate>
    bool pollUntil(Predicate&& settled) {
        // At most 200 passes: 1,000 seconds on the manual clock and about 20 seconds of real
        // waiting.
        for (int pass = 0; pass < 200; ++pass) {
            clock->advance(5s);
            if (settle(settled, 100ms)) return true;
        }
        return false;
    }

    template <class Predicate>
    bool settle(Predicate&& settled, std::chrono::milliseconds bound = 20s) const {
        // Measured on the steady clock, since the manual clock stands still while this waits.
        const auto giveUp = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (settled(adapter->followedTranscripts())) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

// One complete line with its newline, so the offset after n turns is n times its size.
const std::string turn = R"({"type":"USER_INPUT","source":"USER_EXPLICIT","content":"go"})"
                         "\n";

TEST(TranscriptFollowing, TheSixteenNewestAreFollowedAndResumeWhereTheyLeftOff) {
    Following20 f;
    {
        // A tailer is started and stopped before threads are counted, so any thread that outlives
        // the first use belongs to the baseline and the count after stop() can be compared
        // exactly.
        JSONLTailer warmUp(f.directory.write("warm", ""), JSONLTailer::End{}, JSONLTailer::Decoding::lossy,
                           TranscriptFollowing::lineLimit, f.clock);
        auto lines = warmUp.lines();
        warmUp.stop();
    }
    const std::size_t threadsBefore = threadCount();
    // The ages run from 100 to 119 seconds, so 0 is the newest, 0 to 15 are the sixteen to follow,
    // and 16 to 19 are left out.
    for (int index = 0; index < 20; ++index) f.write(index, turn, 100 + index);
    auto stream = f.adapter->start({});
    const auto follows = [&f](int index) {
        return [&f, index](const auto& followed) { return followed.contains(f.path(index)); };
    };
    // The clock has not been moved yet: the first pass comes with the start itself.
    ASSERT_TRUE(f.settle([](const auto& followed) { return followed.size() == 16; }));
    std::map<std::string, std::optional<std::uint64_t>> followed = f.adapter->followedTranscripts();
    for (int index = 0; index < 16; ++index) EXPECT_TRUE(followed.contains(f.path(index))) << index;

    // A seventeenth, newer one pushes the oldest followed out; its place is remembered.
    f.write(20, turn, 1);
    ASSERT_TRUE(f.pollUntil(follows(20)));
    EXPECT_FALSE(f.adapter->followedTranscripts().contains(f.path(15)));

    // Back within 8 MiB of growth: resumed from where it was left, so only the new line is read.
    f.write(15, turn, 0, std::ios::app);
    ASSERT_TRUE(f.pollUntil(follows(15)));
    EXPECT_TRUE(f.settle([&f](const auto& now) { return now.at(f.path(15)) == 2 * turn.size(); }))
        << "the appended line was handled from the remembered offset";

    // Pushed out again, it grows past 8 MiB: followed from its end.
    f.write(21, turn, -1);
    // Ageing the file without changing its bytes is enough to drop it from the followed set, and
    // its offset is remembered once more.
    f.touch(15, 200);
    ASSERT_TRUE(f.pollUntil([&f](const auto& now) { return !now.contains(f.path(15)); }));
    // 9 MiB is beyond the 8 MiB that a resume may catch up on, so the offset equals the file's
    // size as soon as it is followed again. The closing newline puts that end on a line boundary.
    f.write(15, std::string(9 * 1024 * 1024, 'x') + "\n", -5, std::ios::app);
    ASSERT_TRUE(f.pollUntil(follows(15)));
    EXPECT_EQ(f.adapter->followedTranscripts().at(f.path(15)), std::filesystem::file_size(f.path(15)));

    // Replaced by another file: followed from its end.
    f.touch(15, 300);
    f.write(22, turn, -6);
    ASSERT_TRUE(f.pollUntil([&f](const auto& now) { return !now.contains(f.path(15)); }));
    // Removing it first makes the write create a new file at the same path instead of truncating
    // the old one.
    std::filesystem::remove(f.path(15));
    f.write(15, turn + turn, -10);
    ASSERT_TRUE(f.pollUntil(follows(15)));
    EXPECT_EQ(f.adapter->followedTranscripts().at(f.path(15)), 2 * turn.size());

    f.adapter->stop({});
    EXPECT_TRUE(f.adapter->followedTranscripts().empty());
    // stop() has to leave no follower or poll thread behind.
    EXPECT_EQ(threadCount(), threadsBefore);
}

// With no data folder and no agy the transcript poll waits on the shared recheck, so nothing but
// the recheck sleeps on the clock; a conversation written meanwhile is followed once it appears.
TEST(TranscriptFollowing, AnAbsentAntigravityRunsNoPollUntilItsFolderAppears) {
    Following20 f;
    auto stream = f.adapter->start({});
    for (int pass = 0; pass < 6; ++pass) {
        // The sleeper must be registered before the clock moves, or the step would pass it by. Six
        // rounds cover 30 seconds of manual time.
        ASSERT_TRUE(f.clock->waitForSleepers(1, 20s));
        f.clock->advance(5s);
    }
    // A poll would be over and asleep again within this bound; none comes.
    EXPECT_FALSE(f.clock->waitForSleepers(2, 1s));

    // This creates the data folder together with the transcript, so the next recheck finds both.
    f.write(0, turn, 0);
    f.clock->advance(PathRecheck::interval);
    EXPECT_TRUE(f.settle([&f](const auto& followed) { return followed.contains(f.path(0)); }));
    f.adapter->stop({});
}

// A 400 MiB line of a kind the adapter never parses, written while the transcript is followed.
TEST(TranscriptFollowing, ALineOverTheLimitIsPassedOverWithoutBeingHeld) {
    Following20 f;
    f.write(0, turn, 1);
    auto stream = f.adapter->start({});
    // Waits until the first line is handled, so the long line arrives while the file is being
    // followed live.
    ASSERT_TRUE(f.settle([&f](const auto& followed) {
        return followed.contains(f.path(0)) && followed.at(f.path(0)) == turn.size();
    }));

    const glim::testing::ResidentMemoryPeak peak;
    // The line holds 400 MiB of filler, while memory may rise by less than 64 MiB, which rules out
    // holding the line whole.
    glim::testing::appendLongLine(f.path(0), R"({"type":"SYSTEM_NOTE","content":")", 'x',
                                  std::uint64_t{400} << 20, R"("})");
    f.write(0, turn, 0, std::ios::app);
    const std::uint64_t size = std::filesystem::file_size(f.path(0));
    EXPECT_TRUE(f.settle([&f, size](const auto& followed) { return followed.at(f.path(0)) == size; }, 60s))
        << "the line after the long one was read";
    EXPECT_LT(peak.aboveStart(), std::uint64_t{64} << 20);
    f.adapter->stop({});
    std::filesystem::remove(f.path(0));
}

TEST(TranscriptFollowing, EventsOfAnUnplacedConversationWaitForItsPlacement) {
    Following20 f;
    std::string lines;
    // 300 events arrive before any hook has said where the conversation runs. 256 are held, so 44
    // are dropped.
    for (int index = 0; index < 300; ++index)
        lines += R"({"type":"SYSTEM_NOTE"})"
                 "\n";
    f.write(0, lines, 1);
    auto stream = f.adapter->start({});
    ASSERT_TRUE(f.settle([&f, &lines](const auto& followed) {
        return followed.contains(f.path(0)) && followed.at(f.path(0)) == lines.size();
    }));

    hooks::HookPayload start;
    start.hookEventName = "SessionStart";
    // The conversation's folder name is its session ID, which ties this hook to the events held
    // from the transcript.
    start.sessionID = Following20::id(0);
    start.cwd = f.directory.path();
    const std::vector<AgentEvent> placed =
        f.adapter->handleItem(hooks::HookSource::Item{hooks::HookSource::Item::Observed{
            hooks::HookEnvelope{.receivedAt = f.clock->now(), .payload = start}}});
    // The session's start comes first, then one note of the 44 dropped events, then the 256 held
    // ones.
    ASSERT_EQ(placed.size(), 2u + 256u);
    EXPECT_TRUE(std::holds_alternative<AgentEventKind::SessionStarted>(placed[0].kind.value));
    EXPECT_EQ(std::get<AgentEventKind::Unknown>(placed[1].kind.value).event.reason,
              "held events dropped: 44");
    EXPECT_EQ(placed[2].nativeKind, "transcript");
    EXPECT_TRUE(placed[0].throughHooks);
    EXPECT_FALSE(placed[2].throughHooks) << "a transcript proves nothing of the hooks";
    f.adapter->stop({});
}

}  // namespace
}  // namespace glim::agy
