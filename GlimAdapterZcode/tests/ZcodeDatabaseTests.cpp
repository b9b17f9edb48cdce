/*
 * Checks what ZcodeDatabase::latestTurn and sessionTitle give for databases in many states,
 * written with ZcodeDatabaseWriter. Both lookups take a session id and a path, and each test works
 * in a temporary directory of its own. The parameterised tests run once per journal mode against a
 * closed database, while others keep a writer open, hold a lock or put something else at the path.
 * A lookup that cannot give a usable answer must yield nullopt, and several tests also compare
 * folder listings to show that reading leaves no files behind.
 */
#include "GlimAdapterZcode/Database/ZcodeDatabase.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "GlimAdapterZcode/tests/ZcodeDatabaseFixture.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::zcode {
namespace {

using testing::ZcodeDatabaseWriter;
using Journal = ZcodeDatabaseWriter::Journal;
using Turn = ZcodeDatabase::Turn;

// The names come back as a set, so two listings compare equal whatever order the directory
// iterator visits them in.
std::set<std::string> listing(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// Dividing as double keeps the fraction: 1'001 becomes 1.001 seconds, where integer division would
// give 1.
Date milliseconds(long long value) {
    return Date::fromUnixSeconds(static_cast<double>(value) / 1000.0);
}

class ZcodeDatabaseJournals : public ::testing::TestWithParam<Journal> {
protected:
    // Declared before path, whose initialiser uses it.
    glim::testing::TemporaryDirectory directory{"glim-zcode-db"};
    std::string path = directory.path("db.sqlite");
};

TEST_P(ZcodeDatabaseJournals, ReadsTheNewestFinishedTurnAndUsableTitles) {
    {
        // The writer lives in its own block so that it has closed the database before the first
        // lookup below.
        ZcodeDatabaseWriter writer(path, GetParam());
        writer.addTurn("newest", "completed", 1'000, 1'100);
        // The turn that started last wins: 2'000 is expected over 1'000.
        writer.addTurn("newest", "completed", 2'000, 2'500);
        writer.addTurn("running", "completed", 1'000, 1'200);
        // The newest turn has not finished, so the session gives nothing; the older completed turn
        // must not be reported in its place.
        writer.addTurn("running", "in_progress", 2'000);
        // A missing and an empty error type both become "unknown_error"; a given one is passed on
        // as it stands.
        writer.addTurn("error-null", "error", 1'000, 1'001);
        writer.addTurn("error-empty", "error", 1'000, 1'001, "");
        writer.addTurn("error-typed", "error", 1'000, 1'001, "rate_limit");
        // A cancelled turn counts as finished even without a completion time, which stays nullopt
        // in the result.
        writer.addTurn("cancelled", "cancelled", 1'500);
        // A start that is null, zero or negative makes the turn unusable, even with a completed
        // status and a completion time.
        writer.addTurn("start-null", "completed", std::nullopt, 1'000);
        writer.addTurn("start-zero", "completed", 0, 1'000);
        writer.addTurn("start-negative", "completed", -5, 1'000);
        writer.addTurn("status-null", std::nullopt, 1'000, 1'000);
        // A real row for the session "other", so that the lookup of "other' --" would find
        // something if the id were pasted into the SQL text.
        writer.addTurn("other", "completed", 5'000, 5'001);
        writer.setTitle("spaced", "  Fix the login page \n");
        // A title equal to the session id says nothing new and is expected to count as no title.
        writer.setTitle("same", "same");
        writer.setTitle("blank", " \n\t ");
        writer.setTitle("null", std::nullopt);
        // Tests both the removal of control and direction characters and the cut of a very long
        // title.
        writer.setTitle("huge",
                        "\x1b]0;owned\a\u202E" + std::string(5'000'000, 't') + std::string(1, '\0') + "end");
        writer.setTitle("controls only", "\x1b\u202E\u200B");
    }

    // A session to look up and the turn it must give, where nullopt means no usable turn.
    struct Case {
        std::string session;
        std::optional<Turn> turn;
    };
    const std::vector<Case> turns = {
        {"newest", Turn{milliseconds(2'000), milliseconds(2'500), Turn::Completed{}}},
        {"running", std::nullopt},
        {"error-null", Turn{milliseconds(1'000), milliseconds(1'001), Turn::Failed{"unknown_error"}}},
        {"error-empty", Turn{milliseconds(1'000), milliseconds(1'001), Turn::Failed{"unknown_error"}}},
        {"error-typed", Turn{milliseconds(1'000), milliseconds(1'001), Turn::Failed{"rate_limit"}}},
        {"cancelled", Turn{Date::fromUnixSeconds(1.5), std::nullopt, Turn::Cancelled{}}},
        {"start-null", std::nullopt},
        {"start-zero", std::nullopt},
        {"start-negative", std::nullopt},
        {"status-null", std::nullopt},
        {"nobody", std::nullopt},
        // A parameter, never part of the statement.
        {"x' or '1'='1", std::nullopt},
        {"other' --", std::nullopt},
    };
    // The session name is streamed into the failure message, since the cases share one line.
    for (const Case& one : turns)
        EXPECT_EQ(ZcodeDatabase::latestTurn(one.session, path), one.turn) << one.session;

    // Whitespace is trimmed at both ends, the newline included, while the inner spaces stay.
    EXPECT_EQ(ZcodeDatabase::sessionTitle("spaced", path), "Fix the login page");
    EXPECT_EQ(ZcodeDatabase::sessionTitle("same", path), std::nullopt);
    EXPECT_EQ(ZcodeDatabase::sessionTitle("blank", path), std::nullopt);
    EXPECT_EQ(ZcodeDatabase::sessionTitle("null", path), std::nullopt);
    // The escape, the bell and U+202E are gone, but the printable "]0;owned" remains. Its 8
    // characters, 991 of the letter t and the ellipsis make 1000 characters in all.
    EXPECT_EQ(ZcodeDatabase::sessionTitle("huge", path), "]0;owned" + std::string(991, 't') + "\u2026");
    // Nothing is left once the invisible characters are removed, so there is no title rather than
    // an empty one.
    EXPECT_EQ(ZcodeDatabase::sessionTitle("controls only", path), std::nullopt);
    EXPECT_EQ(ZcodeDatabase::sessionTitle("x' or '1'='1", path), std::nullopt);
}

TEST_P(ZcodeDatabaseJournals, ReadingAClosedDatabaseLeavesItsFolderAsItWas) {
    {
        ZcodeDatabaseWriter writer(path, GetParam());
        writer.addTurn("s", "completed", 1'000, 2'000);
        writer.setTitle("s", "Title");
    }
    // Taken after the writer has closed, so the listing shows the folder at rest. Opening a WAL
    // database the ordinary way can create -wal and -shm files, which the comparison at the end
    // would reveal.
    const std::set<std::string> before = listing(directory.path());
    // The lookups must succeed as well; a reader that gave up early would also leave the folder
    // unchanged.
    EXPECT_TRUE(ZcodeDatabase::latestTurn("s", path));
    EXPECT_EQ(ZcodeDatabase::sessionTitle("s", path), "Title");
    EXPECT_EQ(listing(directory.path()), before);
}

// Runs each TEST_P above twice, once in each journal mode.
INSTANTIATE_TEST_SUITE_P(Journals, ZcodeDatabaseJournals, ::testing::Values(Journal::wal, Journal::rollback));

TEST(ZcodeDatabase, FindsARowStillInTheWriteAheadLogOfAnOpenWriter) {
    glim::testing::TemporaryDirectory directory{"glim-zcode-db"};
    const std::string path = directory.path("db.sqlite");
    // Stays open for the whole test, so its commits are not checkpointed by a close and the reader
    // has to consult the log.
    ZcodeDatabaseWriter writer(path, Journal::wal);
    writer.addTurn("s", "completed", 1'000, 1'500);
    writer.addTurn("s", "cancelled", 3'000);
    // Establishes the premise: without a -wal file the lookup below would prove nothing about the
    // log.
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    // The cancelled turn at 3'000 is newer than the completed one at 1'000, so finding it shows
    // that the latest commit was seen.
    EXPECT_EQ(ZcodeDatabase::latestTurn("s", path),
              (Turn{milliseconds(3'000), std::nullopt, Turn::Cancelled{}}));
}

TEST(ZcodeDatabase, ALockHeldPastTheBusyTimeoutGivesNothingAndTheNextLookupFindsTheRow) {
    glim::testing::TemporaryDirectory directory{"glim-zcode-db"};
    const std::string path = directory.path("db.sqlite");
    // Rollback mode matters here, because there an exclusive lock shuts out readers; in WAL mode a
    // reader can usually go on beside a writer.
    ZcodeDatabaseWriter writer(path, Journal::rollback);
    writer.addTurn("s", "completed", 1'000, 1'500);
    writer.execute("pragma locking_mode=exclusive");
    // Takes the exclusive lock at once instead of at the first write, so it is already held when
    // the lookup starts.
    writer.execute("begin exclusive");

    // A steady clock, so that a change of the system time cannot distort the measured wait.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ZcodeDatabase::latestTurn("s", path), std::nullopt);
    // SQLite waits at least the busy timeout before it gives up.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));

    writer.execute("commit");
    // In exclusive locking mode the commit keeps the file lock. Going back to normal does not free
    // it either until the database is next accessed, which is why a select follows.
    writer.execute("pragma locking_mode=normal");
    writer.execute("select count(*) from turn_usage");
    // The earlier nullopt must not stick: the same session and path give the row once the lock is
    // gone.
    EXPECT_TRUE(ZcodeDatabase::latestTurn("s", path));
}

TEST(ZcodeDatabase, AFifoADirectoryOrAMissingFileGivesNothingAndCreatesNothing) {
    glim::testing::TemporaryDirectory directory{"glim-zcode-db"};
    const std::string fifo = directory.path("fifo.sqlite");
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does, so a reader that simply opened the path could hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = directory.path("folder.sqlite");
    std::filesystem::create_directory(folder);
    // The parent folder "db" does not exist either, so the final listing would show it if a lookup
    // created it.
    const std::string missing = directory.path("db/db.sqlite");

    for (const std::string& path : {fifo, folder, missing}) {
        EXPECT_EQ(ZcodeDatabase::latestTurn("s", path), std::nullopt) << path;
        EXPECT_EQ(ZcodeDatabase::sessionTitle("s", path), std::nullopt) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The whole listing is compared, so a journal or any other side file would fail the test too.
    EXPECT_EQ(listing(directory.path()), (std::set<std::string>{"fifo.sqlite", "folder.sqlite"}));
}

TEST(ZcodeDatabase, AFileOfAnotherSchemaOrNoDatabaseGivesNothing) {
    glim::testing::TemporaryDirectory directory{"glim-zcode-db"};
    // Three ways to lack the data: text is not in SQLite's format, an empty file is to SQLite a
    // database without tables, and other is a real database without turn_usage.
    const std::string text = directory.write("text.sqlite", "not a database at all, just text\n");
    const std::string empty = directory.write("empty.sqlite", "");
    const std::string other = directory.path("other.sqlite");
    {
        ZcodeDatabaseWriter writer(other, Journal::rollback);
        // The session table remains but is empty, so the title lookup finds no row while the turn
        // lookup finds no table.
        writer.execute("drop table turn_usage");
    }
    for (const std::string& path : {text, empty, other}) {
        EXPECT_EQ(ZcodeDatabase::latestTurn("s", path), std::nullopt) << path;
        EXPECT_EQ(ZcodeDatabase::sessionTitle("s", path), std::nullopt) << path;
    }
}

TEST(ZcodeDatabase, AQuestionMarkOrHashInTheFolderNameStaysPartOfThePath) {
    glim::testing::TemporaryDirectory directory{"glim-zcode-db"};
    // Each special character would change the path if it were read as an SQLite URI: "?" starts
    // the parameters, "#" starts the fragment and "%41" decodes to "A".
    const std::string folder = directory.path("a?mode=rwc#b %41");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/db.sqlite";
    {
        ZcodeDatabaseWriter writer(path, Journal::wal);
        writer.addTurn("s", "completed", 1'000, 1'500);
    }
    // Shows that the writer has closed and cleaned up, so a side file in the listing below could
    // only come from the lookup.
    ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
    EXPECT_TRUE(ZcodeDatabase::latestTurn("s", path));
    // Only the database may be in the folder: the lookup found this very file and left nothing
    // beside it.
    EXPECT_EQ(listing(folder), (std::set<std::string>{"db.sqlite"}));
}

}  // namespace
}  // namespace glim::zcode
