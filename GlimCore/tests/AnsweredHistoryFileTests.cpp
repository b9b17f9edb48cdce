/*
 * Exercises `LocalOutcomePersistence` against real files: what a save writes, what a load accepts,
 * and how locks and several writers interact. A save goes to a background writer, which reads the
 * file, merges the new document into it and reports through a completion; `flush` waits for that
 * work and returns the outstanding failure, if there is one. Most tests pass a manual clock, so
 * lock retries advance only when the test moves time. The two-process tests use the real clock and
 * start this same test binary again, with environment variables that turn the child into a writer.
 */
#include "GlimCore/History/LocalOutcomePersistence.hpp"
#include "GlimTesting/FileInspection.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <initializer_list>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "GlimCore/tests/HistoryFixtures.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using glim::testing::CapturedLog;
using glim::testing::contents;

using namespace std::chrono_literals;
using testing::completedRecord;
using testing::historyID;
using testing::historyRecord;
using testing::TemporaryDirectory;

const Date t0{700'000'000};
const std::string failure(LocalOutcomePersistence::saveFailure);

std::shared_ptr<ManualClock> manualClock() {
    // Starts a minute after `t0`, so the records that the tests date from `t0` lie in the writer's
    // recent past.
    return std::make_shared<ManualClock>(t0.advanced(60));
}

// Records are dated one second apart in the order of the names: `{"a", "b"}` gives `base` and
// `base` + 1 s. There are no waiting records.
OutcomeDocument documentWith(std::vector<std::string> names, Date base = t0) {
    std::vector<CompletedRequest> records;
    for (std::size_t i = 0; i < names.size(); ++i)
        records.push_back(completedRecord(historyID(names[i]), base.advanced(static_cast<double>(i))));
    return OutcomeDocument::make(std::move(records), {}, std::nullopt, std::nullopt);
}

// Returns a set, so comparisons ignore the order of the records and would not notice a name that
// occurs twice.
std::set<std::string> recordNames(const OutcomeDocument& document) {
    std::set<std::string> names;
    for (const CompletedRequest& record : document.records) names.insert(record.id().request.description());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    // A missing path yields 0, which matches none of the expected modes, so the comparison fails
    // instead of the helper.
    if (::stat(path.c_str(), &info) != 0) return 0;
    // The mask drops the file type bits and keeps the permission, set-ID and sticky bits.
    return info.st_mode & 07777;
}

// Saves and waits for the save's report.
std::optional<std::string> saveAndWait(LocalOutcomePersistence& persistence, OutcomeDocument document) {
    // Blocks until the completion runs. A save that is replaced by a newer one before it is
    // written never reports, so use this only when no other save can overtake it.
    std::promise<std::optional<std::string>> reported;
    persistence.save(std::move(document),
                     [&](const std::optional<std::string>& result) { reported.set_value(result); });
    return reported.get_future().get();
}

TEST(AnsweredHistoryFile, FirstWriteCreatesPrivateFilesInTheDefaultEncoding) {
    TemporaryDirectory temporary;
    const std::string directory = temporary.path("state/history");
    const auto clock = manualClock();
    LocalOutcomePersistence persistence(directory, {.clock = clock});
    EXPECT_EQ(persistence.path(), directory + "/answered-history.json");
    EXPECT_EQ(persistence.lockPath(), directory + "/answered-history.json.lock");
    // Constructing the object creates nothing on disk, not even the parent directory; a later load
    // of the absent file gives an empty document.
    EXPECT_FALSE(std::filesystem::exists(temporary.path("state")));

    EXPECT_EQ(persistence.load(), OutcomeDocument{});
    const OutcomeDocument document = documentWith({"a/1"});
    EXPECT_EQ(saveAndWait(persistence, document), std::nullopt);
    EXPECT_EQ(persistence.flush(), std::nullopt);

    // Both levels were missing, so both must have been created with the private mode, not just the
    // innermost one.
    EXPECT_EQ(modeOf(temporary.path("state")), 0700u);
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(persistence.path()), 0600u);
    EXPECT_EQ(modeOf(persistence.lockPath()), 0600u);
    OutcomeDocument expected = document;
    // `documentWith` leaves the digests unset, but a saved document reads back with an empty list,
    // so the expected value needs one.
    expected.clearedRequestHashes = std::vector<std::string>{};
    EXPECT_EQ(contents(persistence.path()), json::writeJson(toJson(expected)));
    // Slashes are escaped in the file, so the name `a/1` must appear as `a\/1`.
    EXPECT_NE(contents(persistence.path()).find(R"("rawValue":"a\/1")"), std::string::npos);
    EXPECT_EQ(persistence.load(), expected);
}

TEST(AnsweredHistoryFile, AFileThatCannotBeUnderstoodIsLeftUntouched) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"not JSON", "{\"version\":1,"},
        {"version 2", R"({"version":2,"records":[],"pending":[]})"},
        {"version 2 of another shape", R"({"version":2,"entries":{}})"},
        {"records missing", R"({"version":1,"pending":[]})"},
        {"records not an array", R"({"version":1,"records":{},"pending":[]})"},
        {"bad digests", R"({"version":1,"clearedRequestHashes":[1],"records":[],"pending":[]})"},
    };
    // A save reads the existing file before it writes. When that read fails, the save has to fail
    // as well, or it would replace data that this version cannot interpret. The failure stays in
    // place for the following `flush`.
    for (const auto& [name, text] : files) {
        TemporaryDirectory directory;
        const std::string path = directory.write("answered-history.json", text);
        LocalOutcomePersistence persistence(directory.path(), {.clock = manualClock()});
        EXPECT_THROW(persistence.load(), Error) << name;
        EXPECT_EQ(saveAndWait(persistence, documentWith({"a"})), failure) << name;
        EXPECT_EQ(persistence.flush(), failure) << name;
        EXPECT_EQ(contents(path), text) << name;
    }
    TemporaryDirectory directory;
    // Its shape is valid for version 1, so the version number alone must cause the error, and the
    // error carries that number.
    directory.write("answered-history.json", R"({"version":2,"records":[],"pending":[]})");
    try {
        LocalOutcomePersistence(directory.path()).load();
        ADD_FAILURE() << "a version 2 file was read";
    } catch (const OutcomeDocumentVersionError& error) {
        EXPECT_EQ(error.version(), 2);
    }
}

// Whether one of the messages holds every one of the texts.
bool mentions(const std::vector<std::string>& messages, std::initializer_list<std::string_view> texts) {
    // All the texts have to occur in the same message; a path in one warning and a location in
    // another do not count.
    return std::ranges::any_of(messages, [&](const std::string& message) {
        return std::ranges::all_of(
            texts, [&](std::string_view text) { return message.find(text) != std::string::npos; });
    });
}

// A record whose repository is the text an empty URL writes, as files written before such
// locations were left out hold it.
nlohmann::ordered_json withRepository(const CompletedRequest& record, std::string_view repository) {
    nlohmann::ordered_json json = toJson(record);
    json["request"]["repository"] = repository;
    return json;
}

TEST(AnsweredHistoryFile, ARecordThatCannotBeReadIsLoggedAndLeftOutAndTheRestLoads) {
    TemporaryDirectory directory;
    OutcomeDocument good = documentWith({"kept", "also kept"});
    good.pending.push_back(historyRecord(historyID("waiting"), t0));
    nlohmann::ordered_json file = toJson(good);
    // Inserting at index 1 gives kept, located nowhere, also kept; the object appended next lands
    // at index 3. The bad waiting entry follows the good one at index 1. These are the positions
    // the warnings must name.
    file["records"].insert(file["records"].begin() + 1,
                           withRepository(completedRecord(historyID("located nowhere"), t0), ":"));
    file["records"].push_back(nlohmann::ordered_json::parse(R"({"completedAt":1})"));
    file["pending"].push_back(1);
    const std::string path = directory.write("answered-history.json", json::writeJson(file));

    CapturedLog log("history");
    LocalOutcomePersistence persistence(directory.path(), {.clock = manualClock()});
    const OutcomeDocument loaded = persistence.load();
    // The good records on both sides of the bad one survive in their order.
    EXPECT_EQ(loaded.records, good.records);
    EXPECT_EQ(loaded.pending, good.pending);
    const std::vector<std::string> warnings = log.messages(sys::LogLevel::warning);
    EXPECT_EQ(warnings.size(), 3u);
    for (const std::string where :
         {"records[1].request.repository: Invalid URL string.", "records[3]", "pending[1]"})
        EXPECT_TRUE(mentions(warnings, {path + " could not be read and was left out: ", where})) << where;

    EXPECT_EQ(saveAndWait(persistence, documentWith({"new"}, t0.advanced(10))), std::nullopt)
        << "the damaged records do not stop saving";
    // Three warnings from the load above and three from the writer's own read. This must be
    // checked before the next load, so that the later count can show that the rewritten file
    // causes none.
    EXPECT_EQ(log.messages(sys::LogLevel::warning).size(), 6u)
        << "the writer's read of the file skips them too";
    EXPECT_EQ(recordNames(persistence.load()), (std::set<std::string>{"kept", "also kept", "new"}));
    EXPECT_EQ(log.messages(sys::LogLevel::warning).size(), 6u)
        << "the damaged records are gone from the file";
}

TEST(AnsweredHistoryFile, ADocumentThatWouldNotReadBackIsNeverWritten) {
    // Builds a record that can be held in memory and turned into JSON, but whose repository text
    // would be rejected on reading.
    const auto unreadable = [](std::string_view repository) {
        return RequestRecord{.id = historyID("unreadable"),
                             .harnessName = "pi",
                             .repository = std::string(repository),
                             .headline = "Approval request",
                             .blockedAt = t0,
                             .firstObservedAt = t0};
    };
    const std::vector<std::pair<std::string, OutcomeDocument>> cases = {
        {"a completed record located at an empty URL",
         OutcomeDocument::make({CompletedRequest{.request = unreadable(":"),
                                                 .completedAt = t0.advanced(1),
                                                 .outcome = RequestOutcome::approved,
                                                 .route = ResolutionRoute::owner}},
                               {}, std::nullopt, std::nullopt)},
        {"a waiting record located at a relative path",
         OutcomeDocument::make({}, {unreadable("work/repo")}, std::nullopt, std::nullopt)},
    };
    // A good file is written first, so each case can show that a refused document leaves the
    // earlier bytes in place.
    for (const auto& [name, document] : cases) {
        TemporaryDirectory directory;
        CapturedLog log("history");
        LocalOutcomePersistence persistence(directory.path(), {.clock = manualClock()});
        ASSERT_EQ(saveAndWait(persistence, documentWith({"before"})), std::nullopt) << name;
        const std::string before = contents(persistence.path());

        EXPECT_EQ(saveAndWait(persistence, document), failure) << name;
        EXPECT_EQ(persistence.flush(), failure) << name;
        EXPECT_EQ(contents(persistence.path()), before) << name;
        EXPECT_TRUE(mentions(log.messages(sys::LogLevel::warning), {"was not saved", "Invalid URL string."}))
            << name;

        // The refused document must not linger in the writer: the next save succeeds and merges
        // only with what is on disk.
        EXPECT_EQ(saveAndWait(persistence, documentWith({"after"})), std::nullopt) << name;
        EXPECT_EQ(recordNames(persistence.load()), (std::set<std::string>{"before", "after"})) << name;
    }
}

TEST(AnsweredHistoryFile, FilesAndDocumentsOverTheLimitAreRefused) {
    EXPECT_EQ(LocalOutcomePersistence::defaultSizeLimit, 67'108'864u);
    {
        TemporaryDirectory directory;
        const std::string path = directory.path("answered-history.json");
        // Extends an empty file to one byte over 64 MiB without writing any data, which keeps the
        // test quick.
        ASSERT_EQ(::truncate(directory.write("answered-history.json", "").c_str(), 67'108'865), 0);
        LocalOutcomePersistence persistence(directory.path());
        EXPECT_THROW(persistence.load(), sys::FileTooLargeError);
        // The save is tiny, but it has to read the existing file first, so the oversized file
        // makes it fail and stays as it was.
        EXPECT_EQ(saveAndWait(persistence, documentWith({"a"})), failure);
        EXPECT_EQ(std::filesystem::file_size(path), 67'108'865u);
    }
    // The limit is set to the exact length of the one-record document. Saving that document must
    // still work, so the limit is inclusive; a second record goes over it, and the file keeps the
    // first.
    const std::size_t oneRecord = json::writeJson(toJson(documentWith({"a"}))).size();
    TemporaryDirectory directory;
    LocalOutcomePersistence persistence(directory.path(), {.clock = manualClock(), .sizeLimit = oneRecord});
    EXPECT_EQ(saveAndWait(persistence, documentWith({"a"})), std::nullopt);
    EXPECT_EQ(saveAndWait(persistence, documentWith({"a", "b"})), failure);
    EXPECT_EQ(recordNames(persistence.load()), std::set<std::string>{"a"});
}

TEST(AnsweredHistoryFile, SavesMadeWhileTheWriterIsBusyAreCoalesced) {
    TemporaryDirectory directory;
    LocalOutcomePersistence persistence(directory.path(), {.clock = manualClock()});
    std::promise<void> gate;
    std::promise<void> blocked;
    // The completion runs on the writer's side, so blocking inside it keeps the writer busy while
    // more saves arrive. The 30 s bound stops a broken test from hanging there.
    persistence.save(documentWith({"first"}), [&](const std::optional<std::string>& result) {
        EXPECT_EQ(result, std::nullopt);
        blocked.set_value();
        gate.get_future().wait_for(30s);
    });
    // Without this wait the saves below might be queued before the writer has taken the first one,
    // and could replace it.
    blocked.get_future().wait();

    std::vector<std::optional<std::string>> reports(3, "not called");
    for (int i = 0; i < 3; ++i) {
        persistence.save(documentWith({"save" + std::to_string(i)}),
                         [&reports, i](const std::optional<std::string>& result) { reports[i] = result; });
    }
    gate.set_value();
    EXPECT_EQ(persistence.flush(), std::nullopt);
    // Only the newest queued save is written and reported. The completions of the two it replaced
    // are dropped, not called with a failure or a success.
    EXPECT_EQ(reports, (std::vector<std::optional<std::string>>{"not called", "not called", std::nullopt}));
    EXPECT_EQ(recordNames(persistence.load()), (std::set<std::string>{"first", "save2"}));
}

TEST(AnsweredHistoryFile, ABusyLockFailsASaveAtOnceAndAFlushGivesItASecond) {
    TemporaryDirectory directory;
    const auto clock = manualClock();
    LocalOutcomePersistence persistence(directory.path(), {.clock = clock});
    EXPECT_EQ(persistence.flush(), std::nullopt);
    {
        sys::FileLock held = sys::FileLock::tryOnce(persistence.lockPath());
        // No flush is waiting, so the save gives up without sleeping. If it slept it would never
        // return, because nothing advances the manual clock here.
        EXPECT_EQ(saveAndWait(persistence, documentWith({"a"})), failure);
        // Runs on another thread because the flush sleeps on the manual clock, which this thread
        // has to advance.
        auto flushed = std::async(std::launch::async, [&] { return persistence.flush(); });
        // Waiting for the sleeper first makes sure the advance is not spent before the retry has
        // begun.
        ASSERT_TRUE(clock->waitForSleepers(1, 30s)) << "the flush does not retry the turned-away save";
        clock->advance(1s);
        EXPECT_EQ(flushed.get(), failure);
        // Its second is spent: the next flush reports at once.
        EXPECT_EQ(persistence.flush(), failure);
        EXPECT_FALSE(std::filesystem::exists(persistence.path()));
    }
    // The lock has been released at the end of the block; a successful save also clears the
    // failure that `flush` was returning.
    EXPECT_EQ(saveAndWait(persistence, documentWith({"a"})), std::nullopt);
    EXPECT_EQ(persistence.flush(), std::nullopt);
}

// While a flush waits, a save that meets a busy lock retries every 10 ms for up to a second.
TEST(AnsweredHistoryFile, AWaitingFlushGivesABusyLockASecond) {
    // The first pass releases the lock during the retries and expects success; the second holds it
    // past the deadline and expects failure.
    for (const bool released : {true, false}) {
        TemporaryDirectory directory;
        const auto clock = manualClock();
        LocalOutcomePersistence persistence(directory.path(), {.clock = clock});

        // Hold the writer until the flush is waiting, so the contended save surely sees it.
        std::promise<void> gate;
        std::promise<void> blocked;
        persistence.save(documentWith({"idle"}), [&](const std::optional<std::string>&) {
            blocked.set_value();
            gate.get_future().wait_for(30s);
        });
        blocked.get_future().wait();
        // Taken while the writer sits in the completion of `idle`, so that record is already on
        // disk and `contended` is the first save to meet the held lock.
        std::optional<sys::FileLock> held = sys::FileLock::tryOnce(persistence.lockPath());
        std::optional<std::string> contended = "not called";
        persistence.save(documentWith({"contended"}),
                         [&](const std::optional<std::string>& result) { contended = result; });
        auto flushed = std::async(std::launch::async, [&] { return persistence.flush(); });
        // Polls in real time, up to 30,000 times 1 ms, because the manual clock does not tell when
        // a flush has started waiting.
        for (int i = 0; i < 30'000 && persistence.waitingFlushes() == 0; ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(persistence.waitingFlushes(), 1);
        gate.set_value();

        // Each round waits for the writer to fall asleep and then wakes it, so three rounds prove
        // repeated attempts and use up 30 ms of the second.
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(clock->waitForSleepers(1, 30s)) << "the writer is not retrying";
            clock->advance(10ms);
        }
        if (released) {
            ASSERT_TRUE(clock->waitForSleepers(1, 30s));
            // The lock is released while the writer sleeps and before time moves, so the attempt
            // at 40 ms is the one that finds it free.
            held.reset();
            clock->advance(10ms);
            EXPECT_EQ(flushed.get(), std::nullopt);
            EXPECT_EQ(contended, std::nullopt);
            EXPECT_EQ(recordNames(persistence.load()), (std::set<std::string>{"idle", "contended"}));
        } else {
            ASSERT_TRUE(clock->waitForSleepers(1, 30s));
            // With the earlier 30 ms this moves the clock to 1,030 ms, past the one-second
            // deadline.
            clock->advance(1s);
            EXPECT_EQ(flushed.get(), failure);
            EXPECT_EQ(contended, failure);
            EXPECT_EQ(recordNames(persistence.load()), std::set<std::string>{"idle"});
        }
    }
}

// The writer in another process (see childWriter below) and this one share the state directory.
constexpr const char* childDirectory = "GLIM_HISTORY_WRITER_DIR";
// `startChild` sets these variables and `runAsChildWriter` reads them. The directory variable also
// marks a process as a child, so it must stay unset in the environment of a normal test run.
constexpr const char* childName = "GLIM_HISTORY_WRITER_NAME";
constexpr const char* childMode = "GLIM_HISTORY_WRITER_MODE";
constexpr int savesPerWriter = 15;

std::string selfPath() {
    // Resolves the link to the running executable, which ties the two-process tests to Linux.
    return std::filesystem::read_symlink("/proc/self/exe").native();
}

// Writers in other processes merge on the real clock, so their records must be recent.
Date recently() {
    // An hour back leaves room for the one-second steps of `documentWith`, so none of a writer's
    // records is dated in the future.
    return Clock::system()->now().advanced(-3600);
}

// Each save carries everything this writer recorded so far, as the store's document does. A
// machine loaded enough may keep the lock busy past a flush's second; like the store, the writer
// then tries again with its next save.
void writeRecords(LocalOutcomePersistence& persistence, const std::string& name) {
    std::vector<std::string> names;
    for (int i = 0; i < savesPerWriter; ++i) {
        names.push_back(name + std::to_string(i));
        bool written = false;
        for (int attempt = 0; attempt < 30 && !written; ++attempt) {
            // The base date is computed again for every attempt, so a repeated record may carry a
            // slightly later time; the tests compare names only. No completion is needed, as
            // `flush` returns the result.
            persistence.save(documentWith(names, recently()), nullptr);
            written = !persistence.flush();
        }
        EXPECT_TRUE(written) << name << " save " << i;
    }
}

// The child's side: run only inside a child started by the tests below.
bool runAsChildWriter() {
    const char* directory = std::getenv(childDirectory);
    // Returning false means this is the parent, which then goes on with the test body.
    if (!directory) return false;
    // Sends log lines to standard error, apart from the report that the parent looks for on
    // standard output.
    sys::Log::setDestination(sys::LogDestination::standardError);
    LocalOutcomePersistence persistence(directory);
    if (std::string(std::getenv(childMode)) == "once") {
        // Prints a refusal without failing the test, so the child still exits successfully and the
        // parent judges the report.
        std::cout << "report: "
                  << saveAndWait(persistence, documentWith({"child"}, recently())).value_or("written")
                  << "\n";
    } else {
        writeRecords(persistence, std::getenv(childName));
    }
    return true;
}

sys::Process startChild(const std::string& directory, const std::string& name, const std::string& mode,
                        const std::string& test) {
    sys::ProcessOptions options;
    // The filter limits the child to the calling test, whose first statement then takes the
    // writer's path.
    options.arguments = {selfPath(), "--gtest_filter=" + test};
    options.environment = {std::string(childDirectory) + "=" + directory, std::string(childName) + "=" + name,
                           std::string(childMode) + "=" + mode};
    options.timeLimit = 60s;
    return sys::Process::start(options);
}

TEST(AnsweredHistoryFile, WritersInTwoProcessesKeepEachOthersRecords) {
    // Has to come first: otherwise a child would run the parent's part and start children of its
    // own.
    if (runAsChildWriter()) return;
    TemporaryDirectory directory;
    // Must match this test's full name, or the filter selects nothing in the child.
    const std::string test = "AnsweredHistoryFile.WritersInTwoProcessesKeepEachOthersRecords";
    sys::Process first = startChild(directory.path(), "first", "many", test);
    sys::Process second = startChild(directory.path(), "second", "many", test);
    {
        LocalOutcomePersistence persistence(directory.path());
        // The parent writes while both children run, so three writers compete for the lock.
        writeRecords(persistence, "parent");
    }
    for (sys::Process* child : {&first, &second}) {
        const sys::ProcessResult result = child->wait();
        EXPECT_TRUE(result.status.succeeded()) << result.status.description() << "\n"
                                               << result.standardOutput << result.standardError;
        // Exit status alone is not enough, since a filter that selects no test can also end in
        // success.
        EXPECT_NE(result.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos)
            << result.standardOutput;
    }
    const std::set<std::string> names = recordNames(LocalOutcomePersistence(directory.path()).load());
    for (const std::string writer : {"first", "second", "parent"}) {
        for (int i = 0; i < savesPerWriter; ++i)
            EXPECT_TRUE(names.contains(writer + std::to_string(i))) << writer << i;
    }
    // Three writers with 15 saves each give 45 names; the exact count rules out strays as well as
    // losses.
    EXPECT_EQ(names.size(), 3u * savesPerWriter);
}

TEST(AnsweredHistoryFile, AnotherProcessHonoursTheLock) {
    if (runAsChildWriter()) return;
    TemporaryDirectory directory;
    const std::string test = "AnsweredHistoryFile.AnotherProcessHonoursTheLock";
    LocalOutcomePersistence persistence(directory.path());
    ASSERT_EQ(saveAndWait(persistence, documentWith({"mine"}, recently())), std::nullopt);
    const std::string before = contents(persistence.path());
    {
        sys::FileLock held = sys::FileLock::tryOnce(persistence.lockPath());
        // The child has no flush waiting, so it meets the held lock once and reports failure
        // instead of waiting for the parent.
        const sys::ProcessResult refused = startChild(directory.path(), "child", "once", test).wait();
        EXPECT_TRUE(refused.status.succeeded()) << refused.standardOutput;
        EXPECT_NE(refused.standardOutput.find("report: " + failure), std::string::npos)
            << refused.standardOutput;
        EXPECT_EQ(contents(persistence.path()), before);
    }
    // The same child command succeeds now that the lock is free, which shows that the lock alone
    // caused the refusal.
    const sys::ProcessResult written = startChild(directory.path(), "child", "once", test).wait();
    EXPECT_NE(written.standardOutput.find("report: written"), std::string::npos) << written.standardOutput;
    EXPECT_EQ(recordNames(persistence.load()), (std::set<std::string>{"mine", "child"}));
}

}  // namespace
}  // namespace glim
