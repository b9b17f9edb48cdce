/*
 * Builds a small SQLite database of turns and session titles for tests to read back. The
 * constructor opens or creates the file, sets the journal mode and then makes the tables, so rows
 * can be added as soon as it returns. One connection is shared by all the methods and stays open
 * until close() or the destructor, which lets a test choose whether its reader meets a live writer
 * or a closed file. A failed open, statement or insert throws std::runtime_error, which ends the
 * test at that point.
 */
#pragma once

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>

// ZCode's database as the tests make it: the two tables the adapter reads, in WAL or rollback
// journal mode, written through a connection the test holds open as long as it likes.
namespace glim::zcode::testing {

class ZcodeDatabaseWriter {
public:
    // Decides where a commit lands: wal keeps it in a -wal file beside the database until a
    // checkpoint, rollback writes it into the database file itself.
    enum class Journal { wal, rollback };

    ZcodeDatabaseWriter(const std::string& path, Journal journal) {
        if (sqlite3_open_v2(path.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot create " + path);
        // The mode is set before the tables exist, so their creation already goes through the
        // chosen journal.
        execute(journal == Journal::wal ? "pragma journal_mode=wal" : "pragma journal_mode=delete");
        // "if not exists" lets a second writer open the same path without losing its rows. addTurn
        // binds by position, so the column order here must match its parameters 1 to 5.
        execute(
            "create table if not exists turn_usage (session_id text, status text, started_at integer, "
            "completed_at integer, error_type text)");
        execute("create table if not exists session (id text primary key, title text)");
    }
    ZcodeDatabaseWriter(const ZcodeDatabaseWriter&) = delete;
    ZcodeDatabaseWriter& operator=(const ZcodeDatabaseWriter&) = delete;
    ~ZcodeDatabaseWriter() { close(); }

    // The writer goes away the way ZCode's does, checkpointing a WAL database and removing its
    // -wal and -shm files.
    void close() {
        // addTurn and setTitle finalize their statements before they return, so no statement keeps
        // the connection alive past this call.
        if (connection_) sqlite3_close_v2(connection_);
        // Cleared so that the destructor does nothing after an explicit close().
        connection_ = nullptr;
    }

    // Runs SQL for its effect alone: with no callback, the rows of a select are dropped.
    void execute(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // Copied before sqlite3_free, because the exception still needs the text after
            // SQLite's buffer is gone.
            const std::string text = message ? message : "unknown error";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + text);
        }
    }

    // NULL for an absent value.
    void addTurn(const std::string& session, const std::optional<std::string>& status,
                 std::optional<long long> startedAt, std::optional<long long> completedAt = std::nullopt,
                 std::optional<std::string> errorType = std::nullopt) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection_, "insert into turn_usage values (?1, ?2, ?3, ?4, ?5)", -1, &statement,
                           nullptr);
        sqlite3_bind_text(statement, 1, session.c_str(), -1, SQLITE_TRANSIENT);
        bindText(statement, 2, status);
        bindInteger(statement, 3, startedAt);
        bindInteger(statement, 4, completedAt);
        bindText(statement, 5, errorType);
        const int result = sqlite3_step(statement);
        // Finalized before the result is checked, so that the throw leaves no open statement
        // behind.
        sqlite3_finalize(statement);
        if (result != SQLITE_DONE) throw std::runtime_error("insert into turn_usage failed");
    }

    // The id is the primary key, so a second title for the same session replaces the first, while
    // addTurn keeps adding rows.
    void setTitle(const std::string& session, const std::optional<std::string>& title) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(connection_, "insert or replace into session values (?1, ?2)", -1, &statement,
                           nullptr);
        sqlite3_bind_text(statement, 1, session.c_str(), -1, SQLITE_TRANSIENT);
        bindText(statement, 2, title);
        const int result = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (result != SQLITE_DONE) throw std::runtime_error("insert into session failed");
    }

private:
    // SQLITE_TRANSIENT has SQLite copy the text, so the value need not outlive the call. An empty
    // string is bound as text and stays distinct from NULL.
    static void bindText(sqlite3_stmt* statement, int index, const std::optional<std::string>& value) {
        if (value) {
            sqlite3_bind_text(statement, index, value->c_str(), -1, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, index);
        }
    }
    static void bindInteger(sqlite3_stmt* statement, int index, std::optional<long long> value) {
        if (value) {
            sqlite3_bind_int64(statement, index, *value);
        } else {
            sqlite3_bind_null(statement, index);
        }
    }

    sqlite3* connection_ = nullptr;
};

}  // namespace glim::zcode::testing
