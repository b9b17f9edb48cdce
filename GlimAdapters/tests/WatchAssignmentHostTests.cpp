/*
 * Drives the Watch assignment service end to end: a client sends requests over a Unix socket, the
 * host checks them against its store, adapters and preferences, and accepted assignments land in a
 * ledger file. The fixture owns all of that state, and the tests change preferences, adapter hooks
 * or the clock between calls to see the host react. Errors raised for the caller are compared by
 * their exact text. Two tests leave the host out: one calls the request handler directly to
 * control its timing, the other puts a scripted socket in the host's place to examine the client
 * alone.
 */
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "GlimAdapters/WatchAssignment/WatchAssignmentClient.hpp"
#include "GlimAdapters/WatchAssignment/WatchPortName.hpp"
#include "GlimAdapters/WatchHost/WatchAssignmentHost.hpp"
#include "GlimAdapters/tests/WatchTestAdapters.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using namespace std::chrono_literals;

// SetUp registers this session as started and makes it the parent of the session "helper", so it
// is the one that can be given a watcher.
const SessionID watched{HarnessID{"claude-code"}, "s-1"};
const HarnessID codex{"codex"};

// A host on a real socket in a short private runtime folder, a real ledger and store, and one
// clock shared by the requester and the host.
class WatchAssignmentHostTest : public ::testing::Test {
protected:
    // The environment has to be in place before a host or client is made, because both must arrive
    // at the same socket. Mode 0700 is what the XDG rules ask of a runtime folder.
    void SetUp() override {
        ::chmod(runtime_.path().c_str(), 0700);
        environment_.set("XDG_RUNTIME_DIR", runtime_.path());
        store_->apply(fakes::startedEvent(fakes::sessionInfo(watched, clock_->now())));
        store_->apply(fakes::startedEvent(
            fakes::sessionInfo(SessionID{HarnessID{"claude-code"}, "helper"}, clock_->now(), watched)));
        // The list shares its pointers with source_ and watcher_, so a capability or hook that a
        // test changes later reaches a host that is already running.
        adapters_ = {source_, watcher_};
    }

    // Gives null when the folder already has a host. Preferences are handed over as a function
    // that reads preferences_ at each call, so tests can alter them without a new host; it
    // captures the fixture, which must therefore outlive the host.
    std::unique_ptr<WatchAssignmentHost> host() {
        return WatchAssignmentHost::create(WatchAssignmentHost::Parts{
            .stateDirectory = state_.path(),
            .store = store_,
            .adapters = adapters_,
            .preferences = [this] { return preferences_; },
            .clock = clock_,
        });
    }
    // Each call makes a new client, so nothing a test sees can come from state kept by an earlier
    // one.
    WatchAssignmentClient client() const { return WatchAssignmentClient(state_.path(), clock_); }
    // Opens the ledger file anew, so assertions look at what was stored on disk rather than at an
    // object shared with the host.
    WatchLedger ledger() const { return WatchLedger(WatchLedger::filePath(state_.path())); }

    // Turns the thrown text into a value that can be compared. A call that succeeds yields "no
    // failure", which matches none of the expected messages, so a missing refusal also fails the
    // test.
    std::string failure(const std::function<void()>& call) const {
        try {
            call();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no failure";
    }

    // Members are destroyed in reverse order, so the folders outlast the store and adapters
    // declared below them.
    testing::TemporaryDirectory runtime_{"glim-rt"};
    testing::TemporaryDirectory state_{"glim-state"};
    testing::ScopedEnvironment environment_;
    // Must stay above store_, whose initializer already uses it. It moves only when a test
    // advances it, which keeps deadlines exact.
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date{700'000'000});
    std::shared_ptr<AgentStore> store_ = AgentStore::make(AgentStore::Settings{.clock = clock_});
    std::shared_ptr<fakes::WatchAdapter> source_ = fakes::sourceAdapter("claude-code", "Claude Code");
    std::shared_ptr<fakes::WatchAdapter> watcher_ = fakes::sourceAdapter("codex", "Codex");
    std::vector<std::shared_ptr<HarnessAdapter>> adapters_;
    WatchPreferences preferences_{};
};

TEST_F(WatchAssignmentHostTest, PrepareAssignStatusAndStop) {
    const auto served = host();
    ASSERT_TRUE(served);
    EXPECT_EQ(client().status(), std::set<SessionID>{});

    const WatchAssignmentOffer offer = client().prepare(watched, codex);
    EXPECT_EQ(offer.sourceName, "Claude Code");
    EXPECT_EQ(offer.watcherName, "Codex");
    EXPECT_TRUE(offer.coversHelpers);
    EXPECT_EQ(offer.provider, *watcher_->provider);
    EXPECT_EQ(offer.sessionLimit, preferences_.callsPerSession);
    EXPECT_EQ(offer.dayLimit, preferences_.callsPerDay);
    EXPECT_EQ(offer.modelOverride, std::nullopt);

    // The flag says whether the user allows this harness pair. The ledger holds no permission for
    // it yet, so false is refused, while true below records the permission and assigns in one
    // step.
    EXPECT_EQ(failure([&] { client().assign(offer, false); }),
              "Allow this harness pair before starting Watch.");
    client().assign(offer, true);
    EXPECT_TRUE(ledger().isPairAllowed(watched.harness, offer.provider));
    EXPECT_EQ(failure([&] { client().assign(offer, true); }),
              "A watcher is already assigned to this session.");
    EXPECT_EQ(client().status(), std::set<SessionID>{watched});

    // Stopping does not remove the selection: it stays in the ledger with the time of the stop
    // letter set. The size is asserted first because front() needs an entry.
    client().stopWithLetter(watched);
    ASSERT_EQ(ledger().selections().size(), 1u);
    EXPECT_TRUE(ledger().selections().front().stopLetterAt);
}

TEST_F(WatchAssignmentHostTest, PrepareRefusals) {
    const auto served = host();
    ASSERT_TRUE(served);
    const std::string notLive = "Choose a live parent session in the running Glimagents app.";
    // The helper is live but has a parent, and "unknown" is not in the store at all; both get the
    // same refusal.
    EXPECT_EQ(failure([&] {
                  client().prepare(SessionID{HarnessID{"claude-code"}, "helper"}, codex);
              }),
              notLive);
    EXPECT_EQ(failure([&] {
                  client().prepare(SessionID{HarnessID{"claude-code"}, "unknown"}, codex);
              }),
              notLive);
    EXPECT_EQ(failure([&] { client().prepare(watched, HarnessID{"claude-code"}); }),
              "Watching with the same harness is off in Watch preferences.");
    EXPECT_EQ(failure([&] { client().prepare(watched, HarnessID{"pi"}); }),
              "The source or watcher is unavailable in the running app.");
    // Stays on for the rest of the test, and the running host picks it up at its next request.
    preferences_.allowsSameHarness = true;
    EXPECT_EQ(client().prepare(watched, HarnessID{"claude-code"}).watcherName, "Claude Code");

    // An adapter that is present but has no supervisable value is refused like a missing one. It
    // is restored afterwards so that the last case can fail on the limit alone.
    source_->capabilities_.supervisable.reset();
    EXPECT_EQ(failure([&] { client().prepare(watched, codex); }),
              "The source or watcher is unavailable in the running app.");
    source_->capabilities_.supervisable = true;

    preferences_.callsPerSession = 0;
    EXPECT_EQ(failure([&] { client().prepare(watched, codex); }),
              "No letter attempts remain for this session or watcher.");
}

TEST_F(WatchAssignmentHostTest, AnOfferThatChangedIsRefusedAndNothingWritten) {
    const auto served = host();
    ASSERT_TRUE(served);
    WatchAssignmentOffer offer = client().prepare(watched, codex);
    WatchAssignmentOffer altered = offer;
    // The host does not take the limits from the offer it is handed: one call more per day than it
    // offered is enough for a refusal.
    altered.dayLimit += 1;
    const std::string changed = "The Watch model, destination or limits changed. Choose the watcher again.";
    EXPECT_EQ(failure([&] { client().assign(altered, true); }), changed);
    // This time the offer is untouched and the preferences have moved on since it was made. The
    // limit is then put back, so the next refusal comes from the model alone.
    preferences_.callsPerDay = 10;
    EXPECT_EQ(failure([&] { client().assign(offer, true); }), changed);
    preferences_.callsPerDay = offer.dayLimit;
    preferences_.letterModels["codex"] = "other";
    EXPECT_EQ(failure([&] { client().assign(offer, true); }), changed);
    EXPECT_TRUE(ledger().selections().empty());
}

TEST_F(WatchAssignmentHostTest, StopWithoutAWatcherAndStatusOfMissingSessions) {
    const auto served = host();
    ASSERT_TRUE(served);
    EXPECT_EQ(failure([&] { client().stopWithLetter(watched); }), "This session has no watcher assigned.");
    preferences_.allowsSameHarness = true;
    // Written straight to the ledger, since the host would refuse both sessions. Neither "gone",
    // which the store does not know, nor "helper", which has a parent, may show up in the status.
    ledger().select(SessionID{HarnessID{"claude-code"}, "gone"}, *watcher_->provider, preferences_, true,
                    std::nullopt, clock_->now());
    ledger().select(SessionID{HarnessID{"claude-code"}, "helper"}, *watcher_->provider, preferences_, true,
                    std::nullopt, clock_->now());
    EXPECT_EQ(client().status(), std::set<SessionID>{});
}

TEST_F(WatchAssignmentHostTest, ExpiryAndDeactivation) {
    AssignmentHandler handler(
        store_, adapters_, [this] { return preferences_; }, ledger(), clock_);
    // Deadlines are seconds on the monotonic clock, not dates.
    const double now = std::chrono::duration<double>(clock_->monotonic()).count();
    const std::string expired = "The Watch request expired. Choose the watcher again.";
    const auto reply = [&](double expiresAt) {
        return handler.handle(
            TimedAssignmentRequest{AssignmentRequest{AssignmentRequest::Status{}}, expiresAt}, {});
    };
    // The deadline itself is already too late: a request expiring at now is refused, one expiring
    // a millisecond later is answered.
    EXPECT_EQ(reply(now), AssignmentReply{AssignmentReply::Failure{expired}});
    EXPECT_EQ(reply(now + 0.001), AssignmentReply{AssignmentReply::LiveAssignments{}});

    // An assign already under way when the host goes writes nothing.
    const WatchAssignmentOffer offer = handler.prepareOffer(watched, codex, {});
    std::promise<void> entered;
    std::promise<void> release;
    auto held = release.get_future().share();
    // Set only after the offer is prepared, so that the assign below is what runs it. A second run
    // would throw, as a promise can be fulfilled once.
    watcher_->onPreferred = [&] {
        entered.set_value();
        held.wait();
    };
    // Needs a thread of its own: a deferred call would not start before get(), and the wait for
    // entered would never end.
    auto assigning = std::async(std::launch::async, [&] {
        return handler.handle(
            TimedAssignmentRequest{AssignmentRequest{AssignmentRequest::Assign{offer, true}}, now + 43}, {});
    });
    entered.get_future().wait();
    // The assign is known to be inside the hook here and is let go only afterwards, so
    // deactivate() must return without waiting for it.
    handler.deactivate();
    release.set_value();
    // The clock has not moved and the deadline is 43 seconds off, so this expiry comes from the
    // deactivation alone.
    EXPECT_EQ(assigning.get(), AssignmentReply{AssignmentReply::Failure{expired}});
    EXPECT_TRUE(ledger().selections().empty());
    EXPECT_EQ(reply(now + 43), AssignmentReply{AssignmentReply::Failure{expired}});
}

TEST_F(WatchAssignmentHostTest, ARequestTheClientSentLateIsExpiredAtTheHost) {
    const auto served = host();
    ASSERT_TRUE(served);
    const WatchAssignmentOffer offer = client().prepare(watched, codex);
    // Moves the shared clock while the host is handling the assign, so the request is in time on
    // arrival but expired before anything is written.
    watcher_->onPreferred = [&] { clock_->advance(43s); };
    EXPECT_EQ(failure([&] { client().assign(offer, true); }),
              "The Watch request expired. Choose the watcher again.");
    EXPECT_TRUE(ledger().selections().empty());
}

TEST_F(WatchAssignmentHostTest, ASecondHostOnTheDirectoryFailsAndTheFirstKeepsServing) {
    const auto served = host();
    ASSERT_TRUE(served);
    EXPECT_FALSE(host());
    EXPECT_EQ(client().status(), std::set<SessionID>{});
}

TEST_F(WatchAssignmentHostTest, UnreadableRequestsGetNoReplyAndChangeNothing) {
    const auto served = host();
    ASSERT_TRUE(served);
    // Sent over a bare socket, as the client has no way to produce them. The second is valid JSON
    // but names two commands at once.
    for (const char* text :
         {"not json", R"({"command":{"status":{},"stopWithLetter":{}},"expiresAtUptime":1e9})"}) {
        sys::UnixSocket socket = sys::UnixSocket::connect(served->path(), 1s);
        socket.writeAll(std::string(text) + "\n", 1s);
        // The end of the stream shows that the host closed the connection; a host that merely
        // stayed silent would run into the time limit instead.
        EXPECT_EQ(socket.readLine(1000, 5s).status, sys::LineRead::Status::endOfStream) << text;
    }
    EXPECT_FALSE(std::filesystem::exists(ledger().path()));
}

TEST_F(WatchAssignmentHostTest, ClientTable) {
    const std::string notRunning =
        "Open Glimagents with this profile and wait for Watch to start, then try again.";
    // Limits long enough that waiting them out cannot pass for answering at once.
    const WatchAssignmentClient patient(state_.path(), clock_, {.sendTime = 60s, .replyTime = 60s});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failure([&] { patient.status(); }), notRunning);
    EXPECT_EQ(failure([&] { patient.prepare(watched, codex); }), notRunning);
    // Half of one 60 second limit, so waiting out even a single call would fail. Real time is
    // measured because the manual clock stands still.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);

    // A host that answers with the wrong kind of reply, or too late.
    const std::string path = *watchPortPath(state_.path());
    // The port's handler reads this by reference, so each new value scripts the reply to the next
    // call.
    std::string answer = R"({"finished":{}})";
    std::promise<void> release;
    auto held = release.get_future().share();
    const auto port = sys::LocalPort::open(path, [&](const std::string& line, std::stop_token) {
        if (line.find("stopWithLetter") != std::string::npos) held.wait();
        return std::optional<std::string>(answer);
    });
    // "finished" does not answer a prepare, and the caller is told the app is not running; for the
    // assign below the same reply is a success.
    EXPECT_EQ(failure([&] { client().prepare(watched, codex); }), notRunning);
    EXPECT_NO_THROW(client().assign(WatchAssignmentOffer{}, false));
    answer = R"({"failure":{"_0":"Exactly this."}})";
    EXPECT_EQ(failure([&] { client().status(); }), "Exactly this.");
    answer = R"({"liveAssignments":{"_0":[]}})";
    EXPECT_EQ(client().status(), std::set<SessionID>{});
    answer = "{}";
    EXPECT_EQ(failure([&] { client().status(); }), "Invalid number of keys found, expected one.");

    const WatchAssignmentClient impatient(state_.path(), clock_,
                                          sys::LocalPort::ClientLimits{.replyTime = 200ms});
    EXPECT_EQ(failure([&] { impatient.stopWithLetter(watched); }),
              "Glimagents did not reply. Check glim supervise status before trying again.");
    // Lets the held handler return before the port is destroyed at the end of the test.
    release.set_value();
}

TEST_F(WatchAssignmentHostTest, TwoSpellingsOfTheDirectoryReachTheSameHost) {
    const auto served = host();
    ASSERT_TRUE(served);
    // The link sits in the runtime folder, leaving the state folder's own contents alone.
    std::filesystem::create_directory_symlink(state_.path(), runtime_.path("profile"));
    EXPECT_EQ(WatchAssignmentClient(state_.path() + "/", clock_).status(), std::set<SessionID>{});
    EXPECT_EQ(WatchAssignmentClient(runtime_.path("profile"), clock_).status(), std::set<SessionID>{});
}

}  // namespace
}  // namespace glim::adapters
