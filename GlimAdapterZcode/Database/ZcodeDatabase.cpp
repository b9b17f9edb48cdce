/*
 * Runs one query per call and turns its first row into a Turn or a text. latestTurn and queryText
 * take the same path: open the database, prepare the statement with its parameter bound, step to a
 * row, and give nothing at the first step that fails. latestTurn decodes the row with turnFromRow,
 * while sessionTitle passes the text from queryText on to usableTitle.
 */
#include "GlimAdapterZcode/Database/ZcodeDatabase.hpp"

#include "GlimAdapterZcode/Database/SqliteConnection.hpp"
#include "GlimCore/Model/AgentTextBounds.hpp"

namespace glim::zcode::ZcodeDatabase {

namespace {

// Reads columns by position, so the indexes must follow the select list of latestTurnStatement: 0
// status, 1 started_at, 2 completed_at, 3 error_type. A missing completed_at still gives a turn,
// but a missing start or a status outside the three gives nothing. Each branch must set the
// outcome or return, because a default Outcome holds its first alternative, Failed.
std::optional<Turn> turnFromRow(const SqliteConnection::Statement& row) {
    const std::optional<std::string> status = row.text(0);
    const std::optional<Date> startedAt = timeFromMilliseconds(row.integer(1));
    if (!status || !startedAt) return std::nullopt;
    Turn turn{.startedAt = *startedAt, .completedAt = timeFromMilliseconds(row.integer(2))};
    if (*status == "completed") {
        turn.outcome = Turn::Completed{};
    } else if (*status == "cancelled") {
        turn.outcome = Turn::Cancelled{};
    } else if (*status == "error") {
        turn.outcome = Turn::Failed{row.text(3).value_or("unknown_error")};
    } else {
        return std::nullopt;
    }
    return turn;
}

}  // namespace

// Dividing as a double keeps the milliseconds: 1500 becomes 1.5 seconds, where an integer division
// would give 1.
std::optional<Date> timeFromMilliseconds(std::optional<long long> milliseconds) {
    if (!milliseconds || *milliseconds < 1) return std::nullopt;
    return Date::fromUnixSeconds(static_cast<double>(*milliseconds) / 1000.0);
}

std::optional<Turn> latestTurn(const std::string& session, const std::string& database) {
    std::optional<SqliteConnection> connection = SqliteConnection::openReadOnly(database);
    if (!connection) return std::nullopt;
    std::optional<SqliteConnection::Statement> statement = connection->prepare(latestTurnStatement, session);
    if (!statement || !statement->stepToRow()) return std::nullopt;
    return turnFromRow(*statement);
}

std::optional<std::string> queryText(const std::string& statementText, const std::string& parameter,
                                     const std::string& database) {
    std::optional<SqliteConnection> connection = SqliteConnection::openReadOnly(database);
    if (!connection) return std::nullopt;
    std::optional<SqliteConnection::Statement> statement = connection->prepare(statementText, parameter);
    if (!statement || !statement->stepToRow()) return std::nullopt;
    return statement->text(0);
}

std::optional<std::string> usableTitle(const std::string& title, const std::string& session) {
    std::string bounded = AgentTextBounds::title(title);
    // The comparison uses the bounded title, so an id that only bounding reveals, say one wrapped
    // in spaces, is refused too.
    if (bounded.empty() || bounded == session) return std::nullopt;
    return bounded;
}

std::optional<std::string> sessionTitle(const std::string& session, const std::string& database) {
    const std::optional<std::string> title = queryText(sessionTitleStatement, session, database);
    return title ? usableTitle(*title, session) : std::nullopt;
}

}  // namespace glim::zcode::ZcodeDatabase
