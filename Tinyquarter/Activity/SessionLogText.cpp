/*
 * Turns activities, runs and turn summaries into the short strings that a log line shows.
 * splitCall separates a call's tool name from the rest of its text, and callLine, callDetail and a
 * run's detail build on it. Nothing here changes the log: the results depend on the arguments or
 * the object's own fields.
 */
#include "Tinyquarter/SessionCard/SessionLog.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Text/Graphemes.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

namespace glim::app {
namespace {

// Treats an empty string like a missing one, so that callers fall through to their next choice.
bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

std::string counted(std::size_t count, std::string_view noun) {
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

// Returns the first line that isn't empty: "\n\nls\npwd" gives "ls". Text of nothing but newlines
// comes back unchanged.
std::string firstPiece(const std::string& text) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        if (end > from) return text.substr(from, end - from);
        from = end + 1;
    }
    return text;
}

// Trailing slashes go first, so "/a/b/" gives "b" and not an empty name; "/" alone stays as it is.
std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

}  // namespace

std::string SessionLog::callTitle(const Activity& activity) {
    if (present(activity.summary)) return *activity.summary;
    if (present(activity.toolName)) return *activity.toolName;
    return activity.text;
}

std::pair<std::optional<std::string>, std::string> SessionLog::splitCall(const Activity& activity) {
    if (!present(activity.toolName))
        return {std::nullopt, activity.summary ? *activity.summary : activity.text};
    const std::string& name = *activity.toolName;
    if (activity.text == name) return {name, ""};
    // The space is part of the test so that a longer word isn't cut: with the name "Read", "Read
    // a.txt" gives "a.txt", while "Reading" is kept whole as the detail.
    if (activity.text.starts_with(name + " ")) return {name, activity.text.substr(name.size() + 1)};
    return {name, activity.text};
}

std::string SessionLog::callLine(const Activity& activity) {
    if (present(activity.summary)) return *activity.summary;
    const auto [operation, detail] = splitCall(activity);
    if (present(operation) && !detail.empty()) return *operation + " " + detail;
    return present(operation) ? *operation : detail;
}

std::optional<std::string> SessionLog::callDetail(const Activity& activity) {
    const auto [operation, detail] = splitCall(activity);
    if (operation) return detail.empty() ? std::nullopt : std::optional(detail);
    // Without a tool name the summary already serves as the title, so the text is the detail; with
    // no summary the text is itself the title and nothing is left to add.
    return activity.summary ? std::optional(activity.text) : std::nullopt;
}

std::string SessionLog::shortDetail(const std::string& text) {
    const std::string piece = firstPiece(text);
    // A slash and no space is taken for a path: "src/ui/main.cpp" becomes "main.cpp", at whatever
    // length.
    if (piece.find(' ') == std::string::npos && piece.find('/') != std::string::npos)
        return lastPathComponent(piece);
    // 28 graphemes still fit; from 29 on, 27 are kept and the ellipsis makes the 28th. Counting
    // graphemes avoids cutting a character in half.
    if (sys::graphemeCount(piece) > 28) return sys::prefixGraphemes(piece, 27) + "…";
    return piece;
}

std::string SessionLog::durationText(double seconds) {
    // Beyond any turn, and still exact as a whole number in an int64.
    constexpr double longest = 1e15;
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined. NaN and infinities become 0, as do negative values. Rounding comes before the
    // unit is chosen, so 59.6 reads "1m" and not "60s"; 3725 reads "1h 2m", without its seconds.
    const double rounded = std::isfinite(seconds) ? std::clamp(std::round(seconds), 0.0, longest) : 0.0;
    const auto n = static_cast<std::int64_t>(rounded);
    if (n < 60) return fmt::format("{}s", n);
    if (n < 3600) return n % 60 == 0 ? fmt::format("{}m", n / 60) : fmt::format("{}m {}s", n / 60, n % 60);
    return fmt::format("{}h {}m", n / 3600, (n % 3600) / 60);
}

std::string SessionLog::Run::title() const {
    // A run must have at least one member, since front() on an empty vector is undefined. The
    // first member's type and tool name stand for them all.
    const Activity& first = members.front();
    if (callType(first) == CallType::team) return "Sent " + counted(members.size(), "teammate");
    return fmt::format("{} × {}", first.toolName ? *first.toolName : "Call", members.size());
}

std::string SessionLog::Run::detail() const {
    std::string joined;
    for (const Activity& member : members) {
        const std::string piece =
            shortDetail(present(member.summary) ? *member.summary : splitCall(member).second);
        if (piece.empty()) continue;
        if (!joined.empty()) joined += " · ";
        joined += piece;
    }
    return joined;
}

std::size_t SessionLog::Run::failedCount() const {
    return static_cast<std::size_t>(std::count_if(members.begin(), members.end(), failed));
}

std::size_t SessionLog::Run::succeededCount() const {
    return static_cast<std::size_t>(std::count_if(members.begin(), members.end(), succeeded));
}

std::string SessionLog::Run::statusText() const {
    const std::size_t failures = failedCount();
    // One failure is enough to replace the success count. With no failure, members that haven't
    // succeeded still count in the total: two successes among three give "✓ 2 of 3".
    if (failures > 0) return fmt::format("✗ {} of {}", failures, members.size());
    return fmt::format("✓ {} of {}", succeededCount(), members.size());
}

std::string SessionLog::TurnSummary::text(const TimeOfDayFormatter& formatter) const {
    std::string line = "TURN DONE";
    try {
        // The right side is built in full before it is appended, so a throwing format leaves no
        // stray separator in the line.
        line += " · " + formatter.format(start.at);
    } catch (const Error&) {
        // A start that is no time at all leaves the time out, not the turn.
    }
    if (duration) line += " · " + durationText(*duration);
    line += " · " + counted(calls, "call");
    // With no failures but allSucceeded false, the line ends after the call count.
    if (failed > 0)
        line += fmt::format(" · {} failed", failed);
    else if (allSucceeded)
        line += " · all ✓";
    return line;
}

}  // namespace glim::app
