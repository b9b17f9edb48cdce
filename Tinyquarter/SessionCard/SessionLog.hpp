#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Agent/TurnStart.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimSystem/Time/TimeOfDayFormatter.hpp"
#include "Tinyquarter/Palette/CallType.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace glim::app {

// One session's activity and turn starts in display order, and what the log views derive from
// them: turns, rows, the latest turn's strip and the texts of calls, runs and folded turns. A
// plain value rebuilt at every refresh; every function is pure.
struct SessionLog {
    using Activity = SessionCard::Activity;
    using CallType = app::CallType;

    struct Item {
        std::variant<TurnStart, Activity> value;

        const TurnStart* turn() const { return std::get_if<TurnStart>(&value); }
        const Activity* activity() const { return std::get_if<Activity>(&value); }
        bool operator==(const Item&) const = default;
    };

    struct Segment {
        std::optional<TurnStart> start{};  // none only for activity before the first turn
        std::vector<Activity> activities{};

        std::vector<Activity> calls() const;
        bool operator==(const Segment&) const = default;
    };

    // Two or more consecutive like calls shown as one row.
    struct Run {
        std::vector<Activity> members;

        std::string title() const;       // "Bash × 3", "Sent 2 teammates"
        std::string detail() const;      // the members' short details joined by " · "
        std::string statusText() const;  // "✗ 1 of 3" or "✓ 2 of 3"
        std::size_t failedCount() const;
        std::size_t succeededCount() const;
        bool operator==(const Run&) const = default;
    };

    struct TurnSummary {
        TurnStart start{};
        std::size_t calls = 0;
        std::size_t failed = 0;
        bool allSucceeded = false;
        std::optional<double> duration{};  // seconds

        static TurnSummary summarize(const std::vector<Activity>& activities, const TurnStart& start);
        // "TURN DONE · 14:05 · 12s · 1 call · all ✓"; a start the formatter cannot write leaves
        // the time out.
        std::string text(const TimeOfDayFormatter& formatter) const;
        bool operator==(const TurnSummary&) const = default;
    };

    // A row's identity across updates.
    struct Key {
        enum class Kind { turn, entry, live };
        Kind kind = Kind::live;
        std::int64_t value = 0;  // the turn's afterSequence or the entry's id; 0 for live

        static Key turn(std::int64_t afterSequence) { return {Kind::turn, afterSequence}; }
        static Key entry(std::int64_t id) { return {Kind::entry, id}; }
        static Key live() { return {Kind::live, 0}; }
        auto operator<=>(const Key&) const = default;
    };

    struct Divider {
        TurnStart start;
        bool operator==(const Divider&) const = default;
    };
    struct Folded {
        TurnSummary summary;
        bool open = false;
        bool operator==(const Folded&) const = default;
    };
    struct Call {
        Activity activity;
        bool operator==(const Call&) const = default;
    };
    struct Prose {
        Activity activity;
        bool operator==(const Prose&) const = default;
    };

    struct Row {
        std::variant<Divider, Folded, Call, Run, Prose> value;

        template <typename T>
        const T* as() const {
            return std::get_if<T>(&value);
        }
        Key key() const;
        bool opensByDefault() const;
        bool isOpen(const std::set<std::int64_t>& expanded, const std::set<std::int64_t>& closed) const;
        bool operator==(const Row&) const = default;
    };

    // What one reader of the log chose; the host keeps it while it shows the same session.
    struct Reading {
        std::set<std::int64_t> expanded{};     // ids of rows the reader opened
        std::set<std::int64_t> closed{};       // ids of rows that open by default and were closed
        std::set<std::int64_t> openedTurns{};  // finished turns whose folding was flipped
        std::set<CallType> hidden{};

        void toggle(const Row& row);
        bool operator==(const Reading&) const = default;
    };

    struct Strip {
        static constexpr std::size_t blockLimit = 60;

        struct Block {
            CallType type = CallType::unknown;
            bool failed = false;
            bool running = false;
            Key row{};
            std::int64_t id = 0;
            std::string label;  // "READ: Read, failed"
            bool operator==(const Block&) const = default;
        };

        TurnStart start{};
        std::vector<Block> blocks{};  // the last blockLimit of the turn's calls
        std::size_t overflow = 0;     // blocks left out at the front
        std::size_t calls = 0;
        std::size_t failed = 0;
        bool isLive = false;
        bool operator==(const Strip&) const = default;
    };

    SessionID session{};
    std::vector<Item> items{};
    std::optional<std::string> note{};

    // The activities, the running call and the turn starts merged in display order.
    static std::vector<Item> itemsOf(const std::vector<Activity>& activities,
                                     const std::optional<Activity>& live,
                                     const std::vector<TurnStart>& turnStarts);
    // The activities go into the rows; one can hold a whole command's output, so a caller that
    // no longer needs them hands them over.
    static std::vector<Row> activityRows(std::vector<Activity> activities);
    // A card's short log or the pane's stack: the latest rows, at most `limit`, without the
    // said text the card already shows as `reply`.
    static std::vector<Row> compactRows(std::vector<Activity> activities,
                                        const std::optional<SessionLog>& log,
                                        const std::optional<std::string>& reply, std::size_t limit);

    std::vector<Segment> segments() const;
    // The follow log's rows; `foldsTurns` starts finished turns folded and closed.
    std::vector<Row> rows(const Reading& reading, bool foldsTurns) const;
    std::vector<Row> allRows() const;
    std::vector<Row> recentRows(std::size_t limit) const;
    std::optional<Strip> latestStrip() const;
    std::map<CallType, std::size_t> callTypeCounts() const;

    static bool isCall(const Activity& activity) { return activity.kind == Activity::Kind::ran; }
    static bool failed(const Activity& activity);
    static bool succeeded(const Activity& activity);
    // What a failed call reported; none for any other.
    static std::optional<std::string> failureText(const Activity& activity);
    static CallType callType(const Activity& activity) { return callTypeFor(activity.category); }

    static std::string callTitle(const Activity& activity);
    static std::string callLine(const Activity& activity);
    // The operation (the tool's name) and what it was given.
    static std::pair<std::optional<std::string>, std::string> splitCall(const Activity& activity);
    static std::optional<std::string> callDetail(const Activity& activity);
    // A path's last component, else the first line cut to 28 characters.
    static std::string shortDetail(const std::string& text);
    // "59s", "1m 1s", "2h 2m"; rounded, negative and not-finite spans as 0s.
    static std::string durationText(double seconds);

    bool operator==(const SessionLog&) const = default;
};

// An agent's log as the card builder sees its activity, with its turn starts and the card's note.
SessionLog sessionLog(const Agent& agent, const std::optional<std::string>& note);

}  // namespace glim::app
