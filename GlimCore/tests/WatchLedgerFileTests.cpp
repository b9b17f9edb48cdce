/*
 * Tests the ledger as a file: its JSON form, its size and version checks, its permissions, and the
 * locking that keeps concurrent changes apart. A change runs as a transaction, which takes the
 * lock, reads the document, lets a body alter it and writes it back. Most tests place a file or a
 * lock in a temporary directory, call the ledger, and then compare the bytes on disk. Contention
 * is produced with threads and forked processes, and a manual clock replaces real waiting where
 * the time limit matters.
 */
#include "GlimCore/Watch/WatchLedger.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "GlimCore/Watch/WatchLedgerFailure.hpp"
#include "GlimCore/tests/DecodingFailureTable.hpp"
#include "GlimCore/tests/GoldenJson.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using namespace std::chrono_literals;
using testing::contents;
using testing::permissions;
using testing::TemporaryDirectory;
using Document = WatchLedger::Document;
using LockWait = WatchLedger::LockWait;

const SessionID session{{"claude-code"}, "s-1"};
// The last field is left absent, so the stored provider text has no key for it.
const WatchProvider provider{{"codex"}, "gpt-x", "Vendor", std::nullopt};

// Holds the ledger's lock from another process until released; the child makes system calls
// only, so forking a test process with threads is safe.
class ForeignLockHolder {
public:
    // Returns only once the child holds the lock, so a test can count on contention from its next
    // line.
    explicit ForeignLockHolder(const std::string& lockPath) {
        // One pipe tells the parent that the lock is taken; the other tells the child when to let
        // go.
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // _exit ends the child at once, without exit handlers or a second flush of output
            // buffers copied from the parent.
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            char byte = 'r';
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            // No byte is ever sent on this pipe. The read blocks until the parent closes its end,
            // then returns 0, and the child's exit drops the lock.
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char byte = 0;
        // If the child exits early, the read returns 0 and locked is false. That works only
        // because the parent has already closed its own copy of the write end; otherwise the read
        // would wait forever.
        const bool locked = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        release_ = release[1];
        if (!locked) throw std::runtime_error("the other process could not take the lock");
    }
    // A copy would own the same child and descriptor, and both would try to close and wait.
    ForeignLockHolder(const ForeignLockHolder&) = delete;
    ForeignLockHolder& operator=(const ForeignLockHolder&) = delete;
    ~ForeignLockHolder() { release(); }

    // May be called more than once: the descriptor is set to -1, so the destructor does nothing
    // after an explicit release. Waiting for the child means the lock is free by the time this
    // returns.
    void release() {
        if (release_ < 0) return;
        ::close(release_);
        release_ = -1;
        ::waitpid(child_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
};

// Gives false when nothing is thrown or when the failure has another case. Exceptions of other
// types, such as DecodingError, pass through to the caller.
bool failsAsUnusable(const std::function<void()>& action) {
    try {
        action();
    } catch (const WatchLedgerFailure& failure) {
        return failure.failureCase() == WatchLedgerFailure::Case::unusable;
    }
    return false;
}

// Appends without looking for an equal pair, so the number of pairs shows how many transactions
// were written.
void addPair(Document& document) {
    document.pairs.push_back({{"claude-code"}, {"codex"}, "Vendor", std::nullopt});
}

class WatchLedgerFileTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: the path needs the directory, and
    // the ledger needs the path.
    TemporaryDirectory state{"glim-ledger"};
    std::string path = WatchLedger::filePath(state.path());
    WatchLedger ledger{path};

    // Writes the text directly, without lock or checks, so a test can set up content that the
    // ledger would refuse or format differently.
    void writeLedger(const std::string& text) {
        std::filesystem::create_directories(state.path("watch"));
        state.write("watch/ledger.json", text);
    }
};

TEST(WatchLedgerDocument, EveryRecordKindHasItsStoredForm) {
    // Parsed from lower case but stored in upper case, as the expected text below shows.
    const UUID selectionID = *UUID::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    const UUID ruleID = *UUID::parse("11111111-2222-4333-8444-555555555555");
    const HarnessIdentity codex{{"codex"}, "Codex", {"codex"}, "#112233"};
    Document document;
    document.pairs = {{{"claude-code"}, {"codex"}, "Vendor", "https://api.example/v1"}};
    // The fractions .25, .5 and .75 are exact in binary, so the stored numbers have the same
    // digits as here.
    document.selections = {{.id = selectionID,
                            .session = session,
                            .provider = provider,
                            .startedAt = Date{800000000.25},
                            .budgetStoppedAt = Date{800000100},
                            .stopLetterAt = Date{800000050.5},
                            .stopLetterStarted = true,
                            .checkpoint = Date{800000040}}};
    document.sessionSpend = {{session, 2}};
    // Keyed by the harness name, so it is stored as a JSON object, while session spend is an array
    // of records.
    document.dailySpend = {{"codex", {Date{799977600}, 3}}};
    document.endNotes = {
        {.session = session,
         .completedAt = Date{800000200.75},
         .letter = WatchLetter{.watcher = codex, .session = session, .completedAt = Date{800000200}},
         .unavailableReason = "The watcher stopped."}};
    // The rules and the opt-outs are optional. They are set here to show their form; in the empty
    // document below their keys are left out, although its other empty lists are written.
    document.repositoryRules = std::vector<Document::RepositoryRule>{
        {ruleID, "file:///work/repo", {"claude-code"}, provider, Date{800000000}}};
    document.repositoryOptOuts = std::vector<SessionID>{{{"claude-code"}, "s-2"}};
    const std::string sessionText = R"({"harness":{"rawValue":"claude-code"},"native":"s-1"})";
    const std::string providerText =
        R"({"harness":{"rawValue":"codex"},"model":"gpt-x","recipient":"Vendor"})";
    testing::expectGolden(
        document,
        R"({"version":1,"pairs":[{"source":{"rawValue":"claude-code"},"watcher":{"rawValue":"codex"},)"
        R"("recipient":"Vendor","endpoint":"https:\/\/api.example\/v1"}],)"
        R"("selections":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","session":)" +
            sessionText + R"(,"provider":)" + providerText +
            R"(,"startedAt":800000000.25,"budgetStoppedAt":800000100,"stopLetterAt":800000050.5,)"
            R"("stopLetterStarted":true,"checkpoint":800000040}],)"
            R"("sessionSpend":[{"session":)" +
            sessionText +
            R"(,"calls":2}],"dailySpend":{"codex":{"day":799977600,"calls":3}},)"
            R"("endNotes":[{"session":)" +
            sessionText +
            R"(,"completedAt":800000200.75,"letter":{"watcher":{"id":{"rawValue":"codex"},"displayName":"Codex",)"
            R"("spriteVariant":{"rawValue":"codex"},"accentHex":"#112233"},"session":)" +
            sessionText +
            R"(,"completedAt":800000200,"findings":[]},"unavailableReason":"The watcher stopped."}],)"
            R"("repositoryRules":[{"id":"11111111-2222-4333-8444-555555555555",)"
            R"("repository":"file:\/\/\/work\/repo","source":{"rawValue":"claude-code"},"provider":)" +
            providerText +
            R"(,"createdAt":800000000}],)"
            R"("repositoryOptOuts":[{"harness":{"rawValue":"claude-code"},"native":"s-2"}]})");

    testing::expectGolden(
        Document{},
        R"({"version":1,"pairs":[],"selections":[],"sessionSpend":[],"dailySpend":{},"endNotes":[]})");
    // Dates are stored as plain numbers, so even a well-formed ISO date fails with a type
    // mismatch.
    EXPECT_EQ(testing::decodingFailureKind<Document>(
                  R"({"version":1,"pairs":[],"selections":[],"sessionSpend":[],"dailySpend":{},)"
                  R"("endNotes":[{"session":)" +
                  sessionText + R"(,"completedAt":"2026-01-01T00:00:00Z"}]})"),
              DecodingError::Kind::typeMismatch)
        << "a date written as text";
    // A plain path gains the file scheme and loses its trailing slash, so two spellings of one
    // repository compare equal after reading.
    EXPECT_EQ(testing::decoded<Document::RepositoryRule>(
                  R"({"id":"11111111-2222-4333-8444-555555555555","repository":"/work/repo/",)"
                  R"("source":{"rawValue":"claude-code"},"provider":)" +
                  providerText + R"(,"createdAt":1})")
                  .repository,
              "file:///work/repo")
        << "a repository reads back as its canonical file URL";
}

TEST_F(WatchLedgerFileTest, AMissingFileReadsEmptyAndTheFirstChangeCreatesPrivateFiles) {
    // Reading must leave no trace: neither the directory nor the lock file is created until the
    // first change.
    EXPECT_EQ(ledger.readDocument(), Document{});
    EXPECT_TRUE(ledger.selections().empty());
    EXPECT_FALSE(std::filesystem::exists(state.path("watch")));

    ledger.transaction(LockWait::no, addPair);
    // Owner-only permissions are expected on the directory, the lock file and the ledger alike.
    EXPECT_EQ(permissions(state.path("watch")), 0700u);
    EXPECT_EQ(permissions(ledger.lockPath()), 0600u);
    EXPECT_EQ(permissions(path), 0600u);
    EXPECT_EQ(ledger.pairs().size(), 1u);
    // The lock file serves only as something to lock and never receives data.
    EXPECT_EQ(contents(ledger.lockPath()), "");
}

TEST_F(WatchLedgerFileTest, ReadsAFileOfUpToFourMebibytesAndNoMore) {
    const std::string document = json::writeJson(toJson(Document{}));
    // JSON allows spaces after the value, so the padding changes only the size. The file is valid
    // at exactly the limit and still valid JSON one byte over it, which leaves size as the only
    // reason for the refusal.
    writeLedger(document + std::string(WatchLedger::sizeLimit - document.size(), ' '));
    EXPECT_EQ(ledger.readDocument(), Document{});
    writeLedger(document + std::string(WatchLedger::sizeLimit - document.size() + 1, ' '));
    EXPECT_TRUE(failsAsUnusable([&] { ledger.readDocument(); }));
    // A transaction reads the current file before its body runs, so it fails on the same limit.
    EXPECT_TRUE(failsAsUnusable([&] { ledger.transaction(LockWait::no, addPair); }));
}

TEST_F(WatchLedgerFileTest, AnotherVersionIsUnusableAndABadDocumentFailsWithItsDecodingError) {
    const std::string version2 =
        R"({"version":2,"pairs":[],"selections":[],"sessionSpend":[],"dailySpend":{},"endNotes":[]})";
    writeLedger(version2);
    EXPECT_TRUE(failsAsUnusable([&] { ledger.readDocument(); }));
    // A change must fail before anything is written, or an older program would overwrite a
    // document it does not understand.
    EXPECT_TRUE(failsAsUnusable([&] { ledger.unassign(session, std::nullopt); }));
    EXPECT_EQ(contents(path), version2) << "a damaged ledger is never replaced";

    // The version is right but a key is missing. The decoder's own error reaches the caller, not a
    // WatchLedgerFailure, so it still names the key.
    writeLedger(R"({"version":1,"selections":[],"sessionSpend":[],"dailySpend":{},"endNotes":[]})");
    try {
        ledger.transaction(LockWait::no, addPair);
        ADD_FAILURE() << "a document without pairs was used";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
        EXPECT_EQ(error.key(), "pairs");
    }
}

TEST_F(WatchLedgerFileTest, ADamagedLedgerIsLoggedOncePerStateOfTheFile) {
    testing::CapturedLog log("watch");
    // The other keys are missing too, yet the result is unusable and not a decoding error, so the
    // version is judged before the rest.
    writeLedger(R"({"version":2})");
    for (int read = 0; read < 3; ++read) EXPECT_TRUE(failsAsUnusable([&] { ledger.readout(); }));
    // This text is as long as the last one, so size alone cannot show that the file has changed.
    writeLedger(R"({"version":1})");
    for (int read = 0; read < 3; ++read) EXPECT_THROW(ledger.readout(), DecodingError);
    const std::vector<std::string> lines = log.messages(sys::LogLevel::error);
    // Six failed reads over two states of the file give two messages, one for each state.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find("moved aside"), std::string::npos) << line;
    }
}

TEST_F(WatchLedgerFileTest, ALinkedLockFileIsUnusable) {
    std::filesystem::create_directories(state.path("watch"));
    // The target is an ordinary empty file that could be locked, so the refusal is due to the
    // link.
    const std::string elsewhere = state.write("elsewhere", "");
    std::filesystem::create_symlink(elsewhere, ledger.lockPath());
    EXPECT_TRUE(failsAsUnusable([&] { ledger.transaction(LockWait::no, addPair); }));
    // Being allowed to wait makes no difference, because a linked lock file is not a matter of
    // contention.
    EXPECT_TRUE(failsAsUnusable([&] { ledger.transaction(LockWait::briefly, addPair); }));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WatchLedgerFileTest, AFailedBodyWritesNothingAndAnyOtherRewritesTheFile) {
    // The odd spacing makes any rewrite visible, since the ledger's own output is compact.
    const std::string handWritten =
        "{ \"version\" : 1, \"pairs\" : [], \"selections\" : [], \"sessionSpend\" : [],\n"
        "  \"dailySpend\" : {}, \"endNotes\" : [] }\n";
    writeLedger(handWritten);
    // The body alters the document before it throws. That change exists only in memory and is
    // discarded, and the body's exception reaches the caller.
    EXPECT_THROW(ledger.transaction(LockWait::no,
                                    [](Document& document) {
                                        addPair(document);
                                        throw WatchLedgerFailure::budget();
                                    }),
                 WatchLedgerFailure);
    EXPECT_EQ(contents(path), handWritten);

    // The file is rewritten even when the body changes nothing, and the body's return value is
    // handed on to the caller.
    EXPECT_EQ(ledger.transaction(LockWait::no, [](Document&) { return 7; }), 7);
    EXPECT_EQ(contents(path),
              R"({"version":1,"pairs":[],"selections":[],"sessionSpend":[],"dailySpend":{},"endNotes":[]})");

    // The limit also applies to what is about to be written. The check comes before the file is
    // replaced, so the earlier content survives.
    EXPECT_TRUE(failsAsUnusable([&] {
        ledger.transaction(LockWait::no, [](Document& document) {
            document.endNotes.push_back(
                {.session = session, .unavailableReason = std::string(5'000'000, 'x')});
        });
    })) << "an encoding over four mebibytes";
    EXPECT_EQ(contents(path),
              R"({"version":1,"pairs":[],"selections":[],"sessionSpend":[],"dailySpend":{},"endNotes":[]})");
}

TEST_F(WatchLedgerFileTest, ALockHeldByAnotherProcessFailsAtOnceOrAfterASecondOfWaiting) {
    // Creates the directory and the lock file first; the child's open can create the file but not
    // its directory.
    ledger.transaction(LockWait::no, [](Document&) {});
    ForeignLockHolder holder(ledger.lockPath());
    // Time stands still until the test advances it, so the wait for the lock can be tested without
    // real delay.
    auto clock = std::make_shared<ManualClock>(Date{800000000});
    const WatchLedger waiting(path, {.clock = clock});

    // Fails at once; no one advances the clock here, so a call that slept would never return.
    EXPECT_TRUE(failsAsUnusable([&] { waiting.transaction(LockWait::no, addPair); }));

    // Runs on a second thread because the call sleeps until this thread moves the clock.
    auto timedOut = std::async(std::launch::async, [&] {
        return failsAsUnusable([&] { waiting.transaction(LockWait::briefly, addPair); });
    });
    // The clock may move only once the other thread is asleep; advanced sooner, it could shift the
    // start of the wait and not its end.
    ASSERT_TRUE(clock->waitForSleepers(1, 5s));
    clock->advance(WatchLedger::lockWaitLimit);
    EXPECT_TRUE(timedOut.get());

    auto released = std::async(std::launch::async, [&] { waiting.transaction(LockWait::briefly, addPair); });
    const auto start = clock->monotonic();
    ASSERT_TRUE(clock->waitForSleepers(1, 5s));
    // The lock is released before the clock moves, so the retry finds it free. In the other order
    // the retry could fail and sleep again, with nothing left to wake it.
    holder.release();
    clock->advance(500ms);
    released.get();
    EXPECT_EQ(clock->monotonic() - start, 500ms);
    // One pair in the file shows that the two refused attempts wrote nothing.
    EXPECT_EQ(ledger.pairs().size(), 1u);
}

TEST_F(WatchLedgerFileTest, ThreadsOfOneProcessWaitForEachOtherWhateverTheyAsk) {
    std::vector<std::thread> threads;
    // Atomic because several threads may add to it at once.
    std::atomic<int> failures = 0;
    for (int thread = 0; thread < 6; ++thread) {
        threads.emplace_back([&] {
            for (int step = 0; step < 10; ++step) {
                try {
                    // Asking not to wait concerns other processes only. Threads of this process
                    // queue for their turn, so none of these calls may fail.
                    ledger.transaction(LockWait::no, addPair);
                } catch (const WatchLedgerFailure&) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    // Six threads with ten changes each give 60 pairs; fewer would mean that one transaction had
    // overwritten another.
    EXPECT_EQ(ledger.pairs().size(), 60u);
}

TEST_F(WatchLedgerFileTest, ThreadsAndProcessesCountingThroughWaitingTransactionsLoseNoUpdate) {
    constexpr int steps = 30;
    // Returns how many changes succeeded. A brief wait may run out on a busy machine, so such
    // failures are skipped and the final check uses the real number of successes, not a fixed
    // total.
    const auto count = [this] {
        int counted = 0;
        for (int step = 0; step < steps; ++step) {
            try {
                ledger.transaction(LockWait::briefly, [](Document& document) {
                    // The first worker to get the lock creates the entry. The check and the
                    // increment run under one lock, so no two workers can both create it.
                    if (document.sessionSpend.empty()) document.sessionSpend.push_back({session, 0});
                    ++document.sessionSpend.front().calls;
                });
                ++counted;
            } catch (const WatchLedgerFailure&) {
            }
        }
        return counted;
    };
    // Forked before any thread starts, so the children are copies of a single-threaded process.
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The count travels as the exit status, which carries 8 bits; at most 30 fits easily.
        // _exit also keeps the child from running the fixture's destructor and the rest of the
        // test program.
        if (pid == 0) ::_exit(count());
        children.push_back(pid);
    }
    std::vector<std::future<int>> threads;
    // The async policy forces real threads; a deferred call would run only at get(), one after
    // another.
    for (int thread = 0; thread < 3; ++thread) threads.push_back(std::async(std::launch::async, count));
    int counted = 0;
    for (auto& thread : threads) counted += thread.get();
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status to add, so that case must fail here.
        ASSERT_TRUE(WIFEXITED(status));
        counted += WEXITSTATUS(status);
    }
    // One worker can add at most 30, so a higher sum proves that at least two of the five made
    // progress.
    EXPECT_GT(counted, steps);
    // A lost update would make the stored number smaller than the successes, and a change written
    // but reported as failed would make it larger.
    EXPECT_EQ(ledger.calls(session), counted);
}

}  // namespace
}  // namespace glim
