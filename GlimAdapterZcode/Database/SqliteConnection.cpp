/*
 * Reads another program's SQLite database without writing to it. openReadOnly() inspects the file
 * header first and picks the way of opening from it, prepare() then yields a statement with its
 * parameter bound, and stepToRow() must return true before a column is read. Connection and
 * statement each own their handle, and failures come back as empty values or false.
 */
#include "GlimAdapterZcode/Database/SqliteConnection.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/RegularFile.hpp"

namespace glim::zcode {

namespace {

constexpr std::size_t headerSize = 100;
// The header's write and read format versions; 2 is WAL.
constexpr std::size_t writeVersionOffset = 18;
constexpr std::size_t readVersionOffset = 19;
constexpr unsigned char walVersion = 2;

// What the file at a path is, judged on one descriptor opened without blocking: a FIFO would
// hold sqlite3_open_v2 until a writer came.
enum class DatabaseFile { unusable, rollback, wal };

DatabaseFile inspect(const std::string& path) {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::follow);
    if (!file) return DatabaseFile::unusable;
    // A file shorter than 100 bytes, or one that cannot be read, is classed as rollback, which
    // leaves it to SQLite's ordinary open to accept or reject.
    const std::optional<std::string> header = file->readAt(0, headerSize);
    const bool wal = header && header->size() == headerSize &&
                     static_cast<unsigned char>((*header)[writeVersionOffset]) == walVersion &&
                     static_cast<unsigned char>((*header)[readVersionOffset]) == walVersion;
    return wal ? DatabaseFile::wal : DatabaseFile::rollback;
}

// An SQLite URI for the path: every byte but the unreserved ones and "/" percent-encoded, so a
// "?" or "#" in a folder name cannot add parameters.
std::string uriPath(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : path) {
        // The cast keeps bytes above 0x7F from turning negative, which would break the table
        // lookup below. A space, 0x20, becomes "%20", and 0xC3 becomes "%C3".
        const auto byte = static_cast<unsigned char>(character);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            encoded += character;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace

// The source is left null, so that the handle is finalised once.
SqliteConnection::Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

SqliteConnection::Statement::~Statement() {
    if (statement_) sqlite3_finalize(statement_);
}

bool SqliteConnection::Statement::stepToRow() {
    // The end of the rows, a lock that outlasts the timeout and an error all give false, so a
    // caller cannot tell them apart.
    return sqlite3_step(statement_) == SQLITE_ROW;
}

std::optional<std::string> SqliteConnection::Statement::text(int column) const {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    if (!value) return std::nullopt;
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its size. Using it also keeps any embedded zero bytes.
    const int length = sqlite3_column_bytes(statement_, column);
    if (length <= 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value), static_cast<std::size_t>(length));
}

std::optional<long long> SqliteConnection::Statement::integer(int column) const {
    // SQLite reads NULL as 0, so the type is checked first to keep a missing value apart from a
    // real zero.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return static_cast<long long>(sqlite3_column_int64(statement_, column));
}

std::optional<SqliteConnection> SqliteConnection::openReadOnly(const std::string& path) {
    const DatabaseFile kind = inspect(path);
    if (kind == DatabaseFile::unusable) return std::nullopt;
    sqlite3* connection = nullptr;
    int result = SQLITE_ERROR;
    if (kind == DatabaseFile::wal && !sys::entryExists(path + "-shm")) {
        // An immutable open takes no locks and does not notice changes, so it is used only when no
        // -shm file exists. With one present, the ordinary open joins the writer's locking.
        const std::string uri = "file:" + uriPath(path) + "?mode=ro&immutable=1";
        result = sqlite3_open_v2(uri.c_str(), &connection,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    } else {
        result =
            sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    // Ownership is taken before the result is checked, because SQLite can hand back a handle even
    // when opening fails, and that handle must be closed too.
    SqliteConnection opened(connection);
    if (result != SQLITE_OK || !connection) return std::nullopt;
    sqlite3_busy_timeout(connection, busyTimeoutMilliseconds);
    return opened;
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

SqliteConnection::~SqliteConnection() {
    // The v2 close waits for unfinalised statements, so a Statement may outlive its connection.
    if (connection_) sqlite3_close_v2(connection_);
}

std::optional<SqliteConnection::Statement> SqliteConnection::prepare(const std::string& sql,
                                                                     const std::string& parameter) {
    sqlite3_stmt* prepared = nullptr;
    const int result = sqlite3_prepare_v2(connection_, sql.c_str(), -1, &prepared, nullptr);
    // Wrapping the statement at once finalises it on the failed returns below.
    Statement statement(prepared);
    if (result != SQLITE_OK || !prepared) return std::nullopt;
    // SQLITE_TRANSIENT makes SQLite copy the text, so the parameter need not outlive this call.
    // SQL without a placeholder fails here and gives nothing.
    if (sqlite3_bind_text(prepared, 1, parameter.c_str(), static_cast<int>(parameter.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        return std::nullopt;
    return statement;
}

}  // namespace glim::zcode
