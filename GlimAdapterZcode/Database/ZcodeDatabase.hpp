#pragma once

#include <optional>
#include <string>
#include <variant>

#include "GlimSystem/Time/Date.hpp"

// The two facts read from ZCode's own SQLite database: how a session's newest turn ended, and the
// session's title. Every lookup opens its own read-only connection on the caller's thread, binds
// the session as a parameter and closes again; any failure (a missing or locked file, another
// schema, no row) gives nothing. Nothing is ever written.
namespace glim::zcode::ZcodeDatabase {

// How a turn ended, in ZCode's order of statuses.
struct TurnFailed {
    std::string detail{};
    bool operator==(const TurnFailed&) const = default;
};
struct TurnCompleted {
    bool operator==(const TurnCompleted&) const = default;
};
struct TurnCancelled {
    bool operator==(const TurnCancelled&) const = default;
};

struct Turn {
    using Failed = TurnFailed;
    using Completed = TurnCompleted;
    using Cancelled = TurnCancelled;
    using Outcome = std::variant<Failed, Completed, Cancelled>;

    Date startedAt{};
    std::optional<Date> completedAt{};
    Outcome outcome{};

    bool operator==(const Turn&) const = default;
};

inline constexpr const char* latestTurnStatement =
    "select status, started_at, completed_at, error_type\n"
    "from turn_usage where session_id = ?1 order by started_at desc limit 1";
inline constexpr const char* sessionTitleStatement = "select title from session where id = ?1 limit 1";

// The newest turn of the session, when ZCode recorded how it ended.
std::optional<Turn> latestTurn(const std::string& session, const std::string& database);
// The session's title as usableTitle keeps it.
std::optional<std::string> sessionTitle(const std::string& session, const std::string& database);
// The first column of the first row as a non-empty text.
std::optional<std::string> queryText(const std::string& statement, const std::string& parameter,
                                     const std::string& database);
// The title as AgentTextBounds keeps it (plain, trimmed, cut); nothing when that is empty or the
// session's own id.
std::optional<std::string> usableTitle(const std::string& title, const std::string& session);
// A time column in milliseconds since 1970: 1 or more, else nothing.
std::optional<Date> timeFromMilliseconds(std::optional<long long> milliseconds);

}  // namespace glim::zcode::ZcodeDatabase
