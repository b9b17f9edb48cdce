#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Relay/HookRelay.hpp"
#include "GlimHookTransport/Relay/SpoolAppend.hpp"
#include "GlimHookTransport/Relay/SpoolOverflow.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimHookTransport/Source/SpoolStart.hpp"
#include "GlimHookTransport/tests/DecisionTestSupport.hpp"
#include "GlimHookTransport/tests/RelaySupport.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/UnwritableFolder.hpp"

namespace glim::hooks {
namespace {

using glim::testing::contents;

using namespace std::chrono_literals;
using testing::patience;
using testing::payloadLine;
using testing::readUntilClosed;
using testing::sendRequest;
using Item = HookSource::Item;

constexpr double window = 600;

std::optional<Item> nextItem(HookSource::Items& items, std::chrono::seconds limit = patience) {
    std::stop_source giveUp;
    std::jthread watchdog([&](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, done, limit, [] { return false; }) && !done.stop_requested())
            giveUp.request_stop();
    });
    return items.next(giveUp.get_token());
}

std::string record(const std::string& session, Date stamp, bool answeredLive = false,
                   const std::string& event = "PostToolUse") {
    SpoolRecord spooled{UUID::random(), stamp, {}, answeredLive};
    spooled.payload["hook_event_name"] = event;
    spooled.payload["session_id"] = session;
    return spoolLine(spooled);
}

void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

bool isSocket(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// What the adapter sees, reduced to something a table can hold.
std::string summary(const Item& item) {
    if (const auto* observed = std::get_if<Item::Observed>(&item.value))
        return observed->envelope.payload.sessionID + ":" +
               std::string(toString(observed->envelope.delivery));
    if (const auto* requested = std::get_if<Item::Requested>(&item.value))
        return "requested:" + requested->request.payload.sessionID;
    if (const auto* abandoned = std::get_if<Item::Abandoned>(&item.value))
        return "abandoned:" + abandoned->correlationID;
    return "malformed:" + std::get<Item::Malformed>(item.value).line;
}

class HookSourceTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory directory{"glim-hs"};
    const std::string spool = directory.path("events/test.jsonl");
    const std::string socket = directory.path("run/d.sock");
    const Date start = Date::fromUnixSeconds(1'800'000'000.5);
    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);

    // The spool exists from the start.
    HookSourceTest() {
        std::filesystem::create_directories(directory.path("events"));
        append(spool, "");
    }

    // Appends a record after everything else and collects the items before it arrives.
    std::vector<std::string> itemsUntilSentinel(HookSource::Items& items) {
        append(spool, record("sentinel", clock->now()));
        std::vector<std::string> seen;
        while (auto item = nextItem(items)) {
            const std::string text = summary(*item);
            if (text == "sentinel:live") return seen;
            seen.push_back(text);
        }
        ADD_FAILURE() << "the sentinel never arrived";
        return seen;
    }

    // Moves past the next recovery tick once it is parked: one for every tailer and check on the clock.
    void passCheck() {
        ASSERT_TRUE(clock->waitForSleepers(1, patience));
        clock->advance(PathRecheck::interval);
    }
};

TEST_F(HookSourceTest, ReplaysDropsAndDeliversByTheReplayRule) {
    struct Case {
        std::string session;
        double age;
        bool answeredLive;
        bool presentAtStart;
        std::optional<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"old-in-window", 60, false, true, "replayed"},
        {"old-past-window", window + 1, false, true, std::nullopt},
        {"old-answered-live", 30, true, true, "replayed"},
        {"old-stamped-later", -5, false, true, "replayed"},
        {"new", -1, false, false, "live"},
        {"new-stamped-long-ago", window + 1, false, false, std::nullopt},
        {"new-stamped-before-start", 30, false, false, "replayed"},
        {"new-answered-live", -1, true, false, std::nullopt},
        {"new-answered-live-stamped-before-start", 30, true, false, "replayed"},
    };
    for (const auto& row : cases)
        if (row.presentAtStart)
            append(spool, record(row.session, start.advanced(-row.age), row.answeredLive));
    append(spool, "not json\n");

    HookSource source(spool, std::nullopt, window, clock);
    auto items = source.start();
    for (const auto& row : cases)
        if (!row.presentAtStart)
            append(spool, record(row.session, start.advanced(-row.age), row.answeredLive));

    std::vector<std::string> expected;
    for (const auto& row : cases) {
        if (row.seen) expected.push_back(row.session + ":" + *row.seen);
        if (&row == &cases[3]) expected.push_back("malformed:not json");
    }
    EXPECT_EQ(itemsUntilSentinel(items), expected);

    EXPECT_FALSE(source.hasDecisionServer());
    EXPECT_FALSE(source.socketPath());
    EXPECT_FALSE(source.respond("00000000-0000-0000-0000-000000000000", HookDecision::allow()));
    EXPECT_FALSE(source.channelFailure());
}

TEST_F(HookSourceTest, AReplacedOrTruncatedSpoolIsJudgedByTime) {
    struct Case {
        std::string name;
        bool replace;
        // Old records before the recent ones, so that reading starts past the beginning.
        std::size_t oldRecords;
    };
    const std::vector<Case> cases = {
        {"replaced", true, 0},
        {"truncated", false, 0},
        {"replaced, started past old records", true, 3000},
        {"truncated, started past old records", false, 3000},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::remove(spool.c_str());
        // The clock moves on from row to row.
        const Date began = clock->now();
        for (std::size_t index = 0; index < row.oldRecords; ++index)
            append(spool, record("ancient", began.advanced(-86400)));
        // Past the window, never seen: it makes the start file longer than what replaces it, so
        // that the tailer can tell the truncation.
        append(spool, record(std::string(2000, 'p'), began.advanced(-window - 1)));
        append(spool, record("before-a", began.advanced(-20)));
        append(spool, record("before-b", began.advanced(-10)));
        if (row.oldRecords > 0) {
            struct stat status {};
            ASSERT_EQ(::stat(spool.c_str(), &status), 0);
            ASSERT_GT(spoolStartOffset(spool, static_cast<std::uint64_t>(status.st_size),
                                       began.advanced(-window), HookSource::stampSlack),
                      0u);
        }

        HookSource source(spool, std::nullopt, window, clock);
        auto items = source.start();
        EXPECT_EQ(itemsUntilSentinel(items),
                  (std::vector<std::string>{"before-a:replayed", "before-b:replayed"}));

        // Short enough to lie within the start size: only its time can make it live.
        const std::string fresh = record("after", began.advanced(1)) +
                                  record("old-again", began.advanced(-5)) +
                                  record("answered", began.advanced(2), true);
        if (row.replace) {
            const std::string staged = spool + ".new";
            std::ofstream(staged, std::ios::binary) << fresh;
            ASSERT_EQ(std::rename(staged.c_str(), spool.c_str()), 0);
        } else {
            ASSERT_EQ(::truncate(spool.c_str(), 0), 0);
            append(spool, fresh);
        }
        // The recovery tick notices a replacement that raised no file event, for the tailer and
        // for the source's check of the spool.
        passCheck();
        EXPECT_EQ(itemsUntilSentinel(items), (std::vector<std::string>{"after:live", "old-again:replayed"}));
    }
}

TEST_F(HookSourceTest, StartingPastOldRecordsDeliversWhatReadingFromTheBeginningWould) {
    struct Case {
        std::string name;
        std::size_t count;
        // Stamp of the first record, seconds before the start, and the mean step between records.
        double firstAge;
        double step;
        // Largest shift of a stamp from its place, within half the slack either way.
        double jitter;
        bool startsPastBeginning;
    };
    const double halfSlack = std::chrono::duration<double>(HookSource::stampSlack).count() / 2;
    const std::vector<Case> cases = {
        {"in order, window at the end", 4000, 40000, 10, 0, true},
        {"jittered by the whole slack, window at the end", 4000, 40000, 10, halfSlack, true},
        {"jittered, window in the middle", 4000, 1200, 0.3, halfSlack, true},
        {"all within the window", 500, 500, 1, halfSlack, false},
        {"all past the window", 4000, 90000, 10, halfSlack, true},
        {"one second apart, boundary inside the jitter", 4000, 4000, 1, halfSlack, true},
    };
    std::mt19937 random(6);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::remove(spool.c_str());
        std::vector<std::string> expected;
        std::string text;
        std::uniform_real_distribution<double> shift(-row.jitter, row.jitter);
        for (std::size_t index = 0; index < row.count; ++index) {
            const double age = row.firstAge - row.step * static_cast<double>(index) + shift(random);
            // As the spool will hold it, to the millisecond.
            const Date stamp = *ISO8601::parse(ISO8601::format(start.advanced(-std::max(age, 0.0))));
            const std::string session = "r" + std::to_string(index);
            text += record(session, stamp);
            if (start.secondsSince(stamp) <= window) expected.push_back(session + ":replayed");
        }
        std::ofstream(spool, std::ios::binary) << text;
        const std::uint64_t offset =
            spoolStartOffset(spool, text.size(), start.advanced(-window), HookSource::stampSlack);
        EXPECT_EQ(offset > 0, row.startsPastBeginning) << offset;
        EXPECT_TRUE(offset == 0 || text[offset - 1] == '\n') << "starts inside a line at " << offset;

        HookSource source(spool, std::nullopt, window, clock);
        auto items = source.start();
        EXPECT_EQ(itemsUntilSentinel(items), expected);
    }
}

TEST(SpoolStartTest, UnreadableOrUnstampedSpoolsStartAtTheBeginning) {
    glim::testing::TemporaryDirectory directory{"glim-ss"};
    const Date now = Date::fromUnixSeconds(1'800'000'000);
    EXPECT_EQ(spoolStartOffset(directory.path("missing"), 1 << 20, now, 5min), 0u);
    std::string unstamped;
    while (unstamped.size() < (1u << 20))
        unstamped += R"({"received_at":"yesterday"})"
                     "\nnot json\n";
    EXPECT_EQ(spoolStartOffset(directory.write("unstamped", unstamped), unstamped.size(), now, 5min), 0u);
    // A size beyond the file (it shrank since it was measured) is no reason to fail.
    EXPECT_EQ(spoolStartOffset(directory.write("empty", ""), 1 << 20, now, 5min), 0u);
}

// A new user's first run: the spool is made by the first relay, and its record is delivered on
// the folder's events at once. The clock never moves, so no timer can have brought it in.
TEST(HookSourceFirstRun, TheFirstRecordOfASpoolYetToBeMadeIsDeliveredWithoutATimer) {
    glim::testing::TemporaryDirectory directory{"glim-hs"};
    const std::string spool = directory.path("state/events/test.jsonl");
    const auto clock = std::make_shared<ManualClock>(Date::fromSystemClock(std::chrono::system_clock::now()));
    HookSource source(spool, std::nullopt, window, clock);
    auto items = source.start();
    HookRelay::appendToSpool(
        nlohmann::ordered_json{{"hook_event_name", "SessionStart"}, {"session_id", "first"}}, spool,
        HookRelay::recordLockWait, HookRelay::AnsweredLive::no);
    const std::optional<Item> item = nextItem(items);
    ASSERT_TRUE(item);
    EXPECT_EQ(summary(*item), "first:live");
    EXPECT_EQ(clock->monotonic(), std::chrono::nanoseconds(0));
}

std::chrono::nanoseconds processCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto time = [](const timeval& value) {
        return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
    };
    return time(usage.ru_utime) + time(usage.ru_stime);
}

// An odd entry where a spool or the folder beside it belongs: the source waits on it as on a
// missing one, says once what is wrong, costs no processor time while it stays, and once the entry
// is put right the next record comes through at once. The clock never moves, so no timer helps.
TEST(HookSourceOddEntries, AnOddEntryCostsNothingWhileItStaysAndOncePutRightTheNextRecordComesAtOnce) {
    namespace fs = std::filesystem;
    glim::testing::TemporaryDirectory directory{"glim-hs"};
    const fs::path events = directory.path("events");
    fs::create_directories(events);
    fs::create_directory(events / "elsewhere");
    struct Case {
        std::string harness;
        std::function<void()> makeOdd;
        // Puts the entry right and has a relay's record (one line, its line feed included) reach the
        // source through it.
        std::function<void(const std::string& spool, const std::string& line)> putRight;
    };
    const auto besideTheSpool = [](const std::string& spool, const std::string& line) {
        fs::remove(SpoolOverflow::folder(spool));
        const nlohmann::json record = json::parseJson(line);
        SpoolOverflow::write(spool,
                             SpoolOverflow::recordName(record.at("received_at").get<std::string>(),
                                                       record.at("event_id").get<std::string>()),
                             line);
    };
    const std::vector<Case> cases = {
        {"claude-code", [&] { fs::create_symlink(events / "gone.jsonl", events / "claude-code.jsonl"); },
         [](const std::string& spool, const std::string& line) {
             fs::remove(spool);
             append(spool, line);
         }},
        {"codex", [&] { std::ofstream(events / "codex.d") << "x"; }, besideTheSpool},
        {"pi", [&] { fs::create_directory_symlink(events / "elsewhere", events / "pi.d"); }, besideTheSpool},
        {"zcode", [&] { fs::create_symlink(events / "gone.d", events / "zcode.d"); }, besideTheSpool},
    };
    std::mutex logged;
    std::vector<std::string> warnings;
    sys::Log::setSink([&](const sys::LogLine& line) {
        if (line.level != sys::LogLevel::warning) return;
        const std::lock_guard lock(logged);
        warnings.push_back(line.message);
    });
    const auto warningCount = [&] {
        const std::lock_guard lock(logged);
        return warnings.size();
    };

    const auto clock = std::make_shared<ManualClock>(Date::fromSystemClock(std::chrono::system_clock::now()));
    std::vector<std::unique_ptr<HookSource>> sources;
    std::vector<HookSource::Items> streams;
    for (const Case& c : cases) {
        c.makeOdd();
        sources.push_back(std::make_unique<HookSource>((events / (c.harness + ".jsonl")).string(),
                                                       std::nullopt, window, clock));
        streams.push_back(sources.back()->start());
    }
    const auto saidAt = std::chrono::steady_clock::now() + patience;
    while (warningCount() < cases.size() && std::chrono::steady_clock::now() < saidAt)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(warningCount(), cases.size()) << "each odd entry is said";

    // Long enough that a loop that comes round without waiting would burn seconds of processor time.
    const auto cpuBefore = processCpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(4s);
    const auto cpu = processCpuTime() - cpuBefore;
    const auto wall = std::chrono::steady_clock::now() - wallBefore;
    EXPECT_LT(cpu, wall / 100) << "an odd entry costs under 1 % of a core while it stays";
    sys::Log::setSink(nullptr);
    std::string said;
    for (const std::string& warning : warnings) said += warning + "\n";
    for (const Case& c : cases) {
        const std::string entry =
            (events / c.harness).string() + (c.harness == "claude-code" ? ".jsonl is " : ".d is ");
        EXPECT_EQ(std::count_if(
                      warnings.begin(), warnings.end(),
                      [&](const std::string& warning) { return warning.find(entry) != std::string::npos; }),
                  1)
            << "each odd entry is said once:\n"
            << said;
    }

    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].harness);
        const std::string spool = (events / (cases[index].harness + ".jsonl")).string();
        cases[index].putRight(spool, record(cases[index].harness, clock->now()));
        const std::optional<Item> item = nextItem(streams[index]);
        ASSERT_TRUE(item) << "nothing came through once the entry was put right";
        EXPECT_EQ(summary(*item), cases[index].harness + ":live");
    }
    EXPECT_EQ(clock->monotonic(), std::chrono::nanoseconds(0));
}

TEST_F(HookSourceTest, RequestsAndAbandonmentsComeThroughTheDecisionSocket) {
    HookSource source(spool, socket, window, clock);
    auto items = source.start();
    ASSERT_TRUE(source.hasDecisionServer());
    EXPECT_EQ(source.socketPath(), socket);
    ASSERT_TRUE(isSocket(socket)) << "not listening at " << socket;

    auto answered = sendRequest(socket, payloadLine("s1"));
    auto item = nextItem(items);
    ASSERT_TRUE(item);
    const auto* requested = std::get_if<Item::Requested>(&item->value);
    ASSERT_TRUE(requested) << summary(*item);
    EXPECT_EQ(requested->request.payload.sessionID, "s1");
    EXPECT_EQ(requested->request.receivedAt, start);
    EXPECT_TRUE(source.respond(requested->request.correlationID, HookDecision::deny("no")));
    EXPECT_EQ(readUntilClosed(answered), "{\"behavior\":\"deny\",\"message\":\"no\"}\n");
    EXPECT_FALSE(source.respond(requested->request.correlationID, HookDecision::allow()));

    std::string leaving;
    {
        auto gone = sendRequest(socket, payloadLine("s2"));
        item = nextItem(items);
        ASSERT_TRUE(item);
        ASSERT_EQ(summary(*item), "requested:s2");
        leaving = std::get<Item::Requested>(item->value).request.correlationID;
    }
    item = nextItem(items);
    ASSERT_TRUE(item);
    EXPECT_EQ(summary(*item), "abandoned:" + leaving);
    EXPECT_FALSE(source.respond(leaving, HookDecision::allow()));
    EXPECT_FALSE(source.channelFailure());
}

// A file where the socket belongs is never removed: the source runs on the spool, and the reason
// waits in channelFailure() for its owner to say.
TEST_F(HookSourceTest, AFileAtTheSocketPathLeavesTheSourceOnTheSpoolUntilItGoes) {
    std::filesystem::create_directories(directory.path("run"));
    std::ofstream(socket) << "user data";
    append(spool, record("kept", start.advanced(-1)));

    glim::testing::CapturedLog log("hook-source");
    HookSource source(spool, socket, window, clock);
    auto items = source.start();
    EXPECT_FALSE(source.hasDecisionServer());
    EXPECT_EQ(source.channelFailure(),
              socket +
                  " is a file, where a socket is wanted: move it aside so that the socket can be made there; "
                  "the decision socket is bound once that is done");
    EXPECT_EQ(contents(socket), "user data");
    EXPECT_FALSE(source.respond("00000000-0000-0000-0000-000000000000", HookDecision::allow()));
    EXPECT_EQ(itemsUntilSentinel(items), std::vector<std::string>{"kept:replayed"});

    // A check binds nothing while the file stays, and says nothing the owner was left to say.
    source.checkSocket();
    EXPECT_FALSE(source.hasDecisionServer());
    EXPECT_TRUE(source.channelFailure());
    EXPECT_EQ(log.messages(sys::LogLevel::warning), std::vector<std::string>{});

    ASSERT_EQ(::unlink(socket.c_str()), 0);
    ASSERT_TRUE(glim::testing::eventually([&] { return source.hasDecisionServer(); }, patience))
        << "not bound once the file went";
    EXPECT_TRUE(isSocket(socket));
    EXPECT_FALSE(source.channelFailure());
    auto asked = sendRequest(socket, payloadLine("after"));
    const std::optional<Item> item = nextItem(items);
    ASSERT_TRUE(item);
    EXPECT_EQ(summary(*item), "requested:after");
    EXPECT_EQ(clock->monotonic(), std::chrono::nanoseconds(0)) << "bound on the path's events, not a timer";
    source.stop();
    EXPECT_FALSE(isSocket(socket));
}

TEST_F(HookSourceTest, ARemovedSocketIsBoundAgain) {
    HookSource source(spool, socket, window, clock);
    auto items = source.start();
    ASSERT_TRUE(isSocket(socket));

    // At the next spooled permission request: checked before the record is handed on.
    ASSERT_EQ(::unlink(socket.c_str()), 0);
    append(spool, record("asked", clock->now(), false, "PermissionRequest"));
    auto item = nextItem(items);
    ASSERT_TRUE(item);
    EXPECT_EQ(summary(*item), "asked:live");
    EXPECT_TRUE(isSocket(socket));

    // Or at the recovery tick, which sees the socket file gone.
    ASSERT_EQ(::unlink(socket.c_str()), 0);
    const sys::FileDescriptor created(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ASSERT_TRUE(created.isOpen());
    ASSERT_GE(::inotify_add_watch(created.get(), directory.path("run").c_str(), IN_CREATE), 0);
    passCheck();
    pollfd ready{created.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(patience).count())), 1)
        << "no socket was bound again";
    ASSERT_TRUE(isSocket(socket));
    EXPECT_FALSE(source.channelFailure());

    // The file exists from bind on; listening follows at once.
    std::optional<sys::UnixSocket> client;
    for (const auto giveUp = std::chrono::steady_clock::now() + patience;
         !client && std::chrono::steady_clock::now() < giveUp;) {
        try {
            client.emplace(sendRequest(socket, payloadLine("after-rebind")));
        } catch (const sys::NoListenerError&) {
            std::this_thread::yield();
        }
    }
    ASSERT_TRUE(client);
    item = nextItem(items);
    ASSERT_TRUE(item);
    EXPECT_EQ(summary(*item), "requested:after-rebind");
}

// Once the socket file is gone its path shows no further change, so a bind that fails is tried
// again at every tick of its own accord until it succeeds.
TEST_F(HookSourceTest, ARebindThatFailsIsTriedAgainAtEachTickUntilItSucceeds) {
    HookSource source(spool, socket, window, clock);
    auto items = source.start();
    ASSERT_TRUE(isSocket(socket));
    ASSERT_EQ(::unlink(socket.c_str()), 0);
    {
        const glim::testing::UnwritableFolder locked(directory.path("run"));
        if (locked.failure()) GTEST_SKIP() << *locked.failure();
        passCheck();
        ASSERT_TRUE(glim::testing::eventually([&] { return source.channelFailure().has_value(); }, patience))
            << "the socket's removal was not noticed";
    }
    EXPECT_FALSE(isSocket(socket));
    passCheck();
    EXPECT_TRUE(glim::testing::eventually([&] { return isSocket(socket); }, patience))
        << "the failed bind was not tried again";
    EXPECT_TRUE(glim::testing::eventually([&] { return !source.channelFailure(); }, patience));
    source.stop();
}

TEST_F(HookSourceTest, CancellingTheStreamStopsTheSource) {
    HookSource source(spool, socket, window, clock);
    auto items = source.start();
    auto waiting = sendRequest(socket, payloadLine("parked"));
    auto item = nextItem(items);
    ASSERT_TRUE(item);
    ASSERT_EQ(summary(*item), "requested:parked");

    items.cancel();
    EXPECT_FALSE(source.hasDecisionServer());
    EXPECT_FALSE(isSocket(socket));
    EXPECT_EQ(readUntilClosed(waiting), "") << "the parked relay is closed unanswered";
    EXPECT_THROW(source.start(), Error);
}

// How many of the lines hold `text`.
std::size_t countHolding(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

// Entries put in the way while the source runs: a file where the folder beside the spool is made,
// a folder where the bound socket was. Each is said once, however many ticks pass, and once it goes
// the next record and the next request come through on the paths' events.
TEST_F(HookSourceTest, OddEntriesPutInTheWayWhileItRunsAreSaidOnceAndWaitedOn) {
    glim::testing::CapturedLog log("hook-source");
    HookSource source(spool, socket, window, clock);
    auto items = source.start();
    ASSERT_TRUE(isSocket(socket));

    const std::string beside = SpoolOverflow::folder(spool);
    std::ofstream(beside) << "x";
    const std::string besideSaid =
        beside + " is a file, where a folder is wanted: move it aside so that the folder can be made there";
    ASSERT_EQ(::unlink(socket.c_str()), 0);
    ASSERT_EQ(::mkdir(socket.c_str(), 0700), 0);
    const std::string socketSaid = socket +
                                   " is a folder, where a socket is wanted: move it aside so that the socket "
                                   "can be made there; the decision socket is bound once that is done";
    // The tick finds the socket replaced; the ones after find nothing new.
    passCheck();
    const auto warnings = [&] { return log.messages(sys::LogLevel::warning); };
    EXPECT_TRUE(glim::testing::eventually(
        [&] { return countHolding(warnings(), besideSaid) > 0 && countHolding(warnings(), socketSaid) > 0; },
        patience));
    passCheck();
    passCheck();
    EXPECT_EQ(source.channelFailure(), socketSaid);
    EXPECT_EQ(countHolding(warnings(), besideSaid), 1u);
    EXPECT_EQ(countHolding(warnings(), socketSaid), 1u);
    EXPECT_EQ(warnings().size(), 2u);

    const std::chrono::nanoseconds ticked = clock->monotonic();
    ASSERT_EQ(::unlink(beside.c_str()), 0);
    SpoolOverflow::write(spool, SpoolOverflow::recordName("2027-01-15T08:00:00.500Z", "E"),
                         record("beside", clock->now()));
    std::optional<Item> item = nextItem(items);
    ASSERT_TRUE(item);
    EXPECT_EQ(summary(*item), "beside:live");

    ASSERT_EQ(::rmdir(socket.c_str()), 0);
    ASSERT_TRUE(
        glim::testing::eventually([&] { return isSocket(socket) && !source.channelFailure(); }, patience))
        << "not bound again once the folder went";
    auto asked = sendRequest(socket, payloadLine("after"));
    item = nextItem(items);
    ASSERT_TRUE(item);
    EXPECT_EQ(summary(*item), "requested:after");
    EXPECT_EQ(clock->monotonic(), ticked) << "put right on the paths' events, not a timer";
}

// A record beside the spool in a folder that cannot be written could not be removed once folded
// in: it stays out of the spool through every fold (each relay's and the source's), is said once,
// and lands once, and only once, when the folder can be written again.
TEST(HookSourceFolding, ARecordThatCouldNotBeRemovedIsNotFoldedUntilItsFolderCanBeWritten) {
    glim::testing::TemporaryDirectory directory{"glim-hs"};
    const std::string spool = directory.path("events/test.jsonl");
    // The relays stamp their records with the time now.
    const Date start = Date::fromSystemClock(std::chrono::system_clock::now());
    const auto clock = std::make_shared<ManualClock>(start);
    const auto passCheck = [&] {
        ASSERT_TRUE(clock->waitForSleepers(1, patience));
        clock->advance(PathRecheck::interval);
    };
    const std::string beside = SpoolOverflow::folder(spool);
    const std::string waiting = record("waiting", start.advanced(-1));
    const nlohmann::json parsed = json::parseJson(waiting);
    SpoolOverflow::write(spool,
                         SpoolOverflow::recordName(parsed.at("received_at").get<std::string>(),
                                                   parsed.at("event_id").get<std::string>()),
                         waiting);
    std::optional<glim::testing::UnwritableFolder> locked(std::in_place, beside);
    if (locked->failure()) GTEST_SKIP() << *locked->failure();

    glim::testing::CapturedLog log("hook-source");
    HookSource source(spool, std::nullopt, window, clock);
    auto items = source.start();
    for (int relay = 0; relay < 10; ++relay)
        HookRelay::appendToSpool(nlohmann::ordered_json{{"hook_event_name", "PostToolUse"},
                                                        {"session_id", "relay" + std::to_string(relay)}},
                                 spool, HookRelay::recordLockWait, HookRelay::AnsweredLive::no);
    for (int relay = 0; relay < 10; ++relay) {
        const std::optional<Item> item = nextItem(items);
        ASSERT_TRUE(item) << "relay " << relay;
        EXPECT_EQ(summary(*item), "relay" + std::to_string(relay) + ":live");
    }
    passCheck();
    const auto warnings = [&] { return log.messages(sys::LogLevel::warning); };
    ASSERT_TRUE(glim::testing::eventually([&] { return !warnings().empty(); }, patience));
    EXPECT_EQ(warnings().size(), 1u);
    EXPECT_TRUE(warnings().front().starts_with(beside + " cannot be written (")) << warnings().front();
    EXPECT_NE(warnings().front().find("make the folder writable"), std::string::npos) << warnings().front();
    EXPECT_EQ(countHolding(testing::spoolLines(spool), "\"waiting\""), 0u);

    // Folded in on the folder's change, with no timer: the clock stays where it is.
    const std::chrono::nanoseconds before = clock->monotonic();
    locked.reset();
    const std::optional<Item> item = nextItem(items);
    ASSERT_TRUE(item);
    EXPECT_EQ(summary(*item), "waiting:replayed");
    EXPECT_TRUE(glim::testing::eventually([&] { return !std::filesystem::exists(beside); }, patience));
    const std::vector<std::string> lines = testing::spoolLines(spool);
    EXPECT_EQ(lines.size(), 11u);
    EXPECT_EQ(countHolding(lines, "\"waiting\""), 1u);
    EXPECT_EQ(warnings().size(), 1u);
    EXPECT_EQ(clock->monotonic(), before);
}

}  // namespace
}  // namespace glim::hooks
