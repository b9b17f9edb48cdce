#pragma once

#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace glim::zcode {

// One read-only connection to another program's SQLite database, closed on every path. It never
// creates or writes a file; a lookup that cannot open, prepare or step gives nothing.
class SqliteConnection {
public:
    // How long a statement waits for another connection's lock.
    static constexpr int busyTimeoutMilliseconds = 250;

    // A statement prepared on the connection, its one text parameter bound; finalised on
    // destruction.
    class Statement {
    public:
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&&) = delete;
        Statement(const Statement&) = delete;
        ~Statement();

        // True exactly when the step gave a row.
        bool stepToRow();
        // A text column that is neither NULL nor empty.
        std::optional<std::string> text(int column) const;
        // An integer column that is not NULL.
        std::optional<long long> integer(int column) const;

    private:
        friend class SqliteConnection;
        explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
        sqlite3_stmt* statement_;
    };

    // The database at `path` opened read-only; nothing when the path is not a regular file or the
    // open fails. A database in WAL mode whose -shm file is gone was closed and checkpointed by
    // its writer, and is opened immutable so that reading it leaves no -wal or -shm behind.
    static std::optional<SqliteConnection> openReadOnly(const std::string& path);

    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&&) = delete;
    SqliteConnection(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // `sql` prepared with `parameter` bound at index 1; nothing when it does not prepare.
    std::optional<Statement> prepare(const std::string& sql, const std::string& parameter);

private:
    explicit SqliteConnection(sqlite3* connection) : connection_(connection) {}
    sqlite3* connection_;
};

}  // namespace glim::zcode
