/*
 * Turns an agent's whole output into a log that can be shown at several sizes. sessionLog builds
 * the activities, and itemsOf merges them with the live call and the turn starts into one ordered
 * list. segments cuts that list at each turn start, and activityRows joins neighbouring calls of
 * the same tool into runs. The full, recent and compact row lists and the strip of the latest turn
 * are all made from those two steps. Reading keeps what the user opened, closed or hid, by entry
 * ID and turn sequence, so it still applies when rows are built anew.
 */
#include "Tinyquarter/SessionCard/SessionLog.hpp"

#include "GlimSystem/Text/Trim.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace glim::app {
namespace {

using Activity = SessionLog::Activity;
using Row = SessionLog::Row;

// Said activities moved before the call they were spoken ahead of. Ids grow in output order,
// so the calls a said activity may move before form a range found by binary search; the first
// call in it started later is found with a range maximum over the calls' start times.
class SaidPlacement {
public:
    SaidPlacement(const std::vector<Activity>& activities, const std::vector<TurnStart>& turnStarts)
        : turnStarts_(turnStarts) {
        for (const Activity& activity : activities) {
            if (!SessionLog::isCall(activity)) continue;
            // One ID that does not grow is enough to rule out binary search, and key then scans
            // the calls one by one.
            if (!ids_.empty() && activity.id <= ids_.back()) ordered_ = false;
            ids_.push_back(activity.id);
            // A start that is no number is later than nothing, as no start is.
            const bool known = activity.at && !std::isnan(activity.at->secondsSinceReferenceDate);
            starts_.push_back(known ? activity.at->secondsSinceReferenceDate
                                    : -std::numeric_limits<double>::infinity());
        }
        buildMaxima();
    }

    // Gives the place of an activity in the sort. Anything but a said activity with a time keeps
    // its own ID. A said one goes just before the first call of its turn that started later than
    // it was spoken: with calls 5, 6 and 8 started at 10, 20 and 30, text with ID 9 spoken at 15
    // gets 5.75 and lands between calls 5 and 6.
    double key(const Activity& activity) const {
        const auto id = static_cast<double>(activity.id);
        if (activity.kind != Activity::Kind::said || !activity.at) return id;
        const std::optional<std::int64_t> bound = turnBound(activity.id);
        const double at = activity.at->secondsSinceReferenceDate;
        const auto inRange = [&](std::int64_t d) { return (!bound || *bound < d) && d < activity.id; };
        if (!ordered_) {
            for (std::size_t i = 0; i < ids_.size(); ++i)
                if (inRange(ids_[i]) && starts_[i] > at) return static_cast<double>(ids_[i]) - 0.25;
            return id;
        }
        // Finds the same range as inRange: IDs above the turn's bound and below the activity's
        // own. Both searches rely on ids_ being strictly increasing.
        const auto first = bound ? std::upper_bound(ids_.begin(), ids_.end(), *bound) : ids_.begin();
        const auto last = std::lower_bound(first, ids_.end(), activity.id);
        const auto lo = static_cast<std::size_t>(first - ids_.begin());
        const auto hi = static_cast<std::size_t>(last - ids_.begin());
        if (lo >= hi || maximum(lo, hi - 1) <= at) return id;
        std::size_t below = lo, above = hi - 1;  // the first start later than `at` is in [below, above]
        // The maximum from lo to mid can only grow with mid, which makes the search valid although
        // the starts themselves need not be sorted. With starts 10, 30, 20 and `at` 15, mid 1
        // gives 30 and moves above to 1, then mid 0 gives 10 and moves below to 1, the call
        // started at 30.
        while (below < above) {
            const std::size_t mid = below + (above - below) / 2;
            if (maximum(lo, mid) > at)
                above = mid;
            else
                below = mid + 1;
        }
        return static_cast<double>(ids_[below]) - 0.25;
    }

private:
    // The sequence after which the activity's turn began, so that text never moves into an earlier
    // turn. Searching from the back finds the nearest turn only if the turn starts are in growing
    // order. None means no turn started before it, and all earlier calls are in range.
    std::optional<std::int64_t> turnBound(std::int64_t id) const {
        for (auto it = turnStarts_.rbegin(); it != turnStarts_.rend(); ++it)
            if (it->afterSequence < id) return it->afterSequence;
        return std::nullopt;
    }

    // Level k holds, at each index i, the maximum of the 2^k starts from i on, built from two
    // halves of the level below. Starts 10, 30, 20, 5 give 30, 30, 20 and then 30. `next` must be
    // complete before it is pushed, because the push can reallocate maxima_ and leave `previous`
    // dangling.
    void buildMaxima() {
        maxima_.push_back(starts_);
        for (std::size_t width = 1; 2 * width <= starts_.size(); width *= 2) {
            const std::vector<double>& previous = maxima_.back();
            std::vector<double> next(starts_.size() - 2 * width + 1);
            for (std::size_t i = 0; i < next.size(); ++i)
                next[i] = std::max(previous[i], previous[i + width]);
            maxima_.push_back(std::move(next));
        }
    }

    // The latest start among calls first…last, both included.
    double maximum(std::size_t first, std::size_t last) const {
        // Takes the widest level that fits and covers the range with two windows, one from each
        // end; their overlap does not matter to a maximum. Calls 1 to 5 are five long, so level 2
        // is used, with windows 1 to 4 and 2 to 5. Requires first <= last.
        std::size_t level = 0;
        while ((std::size_t{2} << level) <= last - first + 1) ++level;
        return std::max(maxima_[level][first], maxima_[level][last + 1 - (std::size_t{1} << level)]);
    }

    // Held by reference: the list passed to the constructor must outlive this object.
    const std::vector<TurnStart>& turnStarts_;
    std::vector<std::int64_t> ids_;
    std::vector<double> starts_;
    std::vector<std::vector<double>> maxima_;
    bool ordered_ = true;
};

template <typename T>
std::vector<T> lastOf(const std::vector<T>& list, std::size_t count) {
    if (count >= list.size()) return list;
    return {list.end() - static_cast<std::ptrdiff_t>(count), list.end()};
}

// Rows can hold whole command outputs; a list of them given up is cut in place.
template <typename T>
std::vector<T> lastOf(std::vector<T>&& list, std::size_t count) {
    if (count < list.size()) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(count));
    return std::move(list);
}

bool like(const Activity& a, const Activity& b) {
    return a.toolName == b.toolName && a.category == b.category;
}

// A run goes by its first member, so its ID stays the same while calls are added at its end.
// Dividers and folded turns give -1, as does a live call without an output entry.
std::int64_t rowId(const Row& row) {
    if (const auto* call = row.as<SessionLog::Call>()) return call->activity.id;
    if (const auto* prose = row.as<SessionLog::Prose>()) return prose->activity.id;
    if (const auto* run = row.as<SessionLog::Run>()) return run->members.front().id;
    return -1;
}

bool hasOpenableId(const Row& row) {
    if (row.as<SessionLog::Run>()) return true;
    return (row.as<SessionLog::Call>() || row.as<SessionLog::Prose>()) && rowId(row) >= 0;
}

}  // namespace

bool SessionLog::failed(const Activity& activity) {
    return activity.outcome && std::holds_alternative<ToolOutcome::Failed>(activity.outcome->value);
}

// A call without an outcome has neither failed nor succeeded, so this is not the opposite of
// failed.
bool SessionLog::succeeded(const Activity& activity) {
    return activity.outcome && std::holds_alternative<ToolOutcome::Succeeded>(activity.outcome->value);
}

std::optional<std::string> SessionLog::failureText(const Activity& activity) {
    if (!activity.outcome) return std::nullopt;
    if (const auto* failure = std::get_if<ToolOutcome::Failed>(&activity.outcome->value))
        return failure->output;
    return std::nullopt;
}

std::vector<SessionLog::Activity> SessionLog::Segment::calls() const {
    std::vector<Activity> calls;
    for (const Activity& activity : activities)
        if (isCall(activity)) calls.push_back(activity);
    return calls;
}

std::vector<SessionLog::Item> SessionLog::itemsOf(const std::vector<Activity>& activities,
                                                  const std::optional<Activity>& live,
                                                  const std::vector<TurnStart>& turnStarts) {
    const SaidPlacement placement(activities, turnStarts);
    // Sorted as indices, so that the sort moves no activity: the activities, the live one, then
    // the turn starts.
    const std::size_t liveIndex = activities.size();
    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(activities.size() + turnStarts.size() + 1);
    for (std::size_t index = 0; index < activities.size(); ++index)
        order.emplace_back(placement.key(activities[index]), index);
    // A live call without a sequence sorts after everything else; one with a sequence sorts at its
    // own place.
    if (live)
        order.emplace_back(
            live->id < 0 ? std::numeric_limits<double>::infinity() : static_cast<double>(live->id),
            liveIndex);
    // Half a step puts a turn start between two entries: after sequence 4 it gets 4.5. Text moved
    // ahead of call 5 gets 4.75 and so stays inside the turn. The index skips liveIndex even when
    // there is no live call, which is what the decoding loop expects.
    for (std::size_t index = 0; index < turnStarts.size(); ++index)
        order.emplace_back(static_cast<double>(turnStarts[index].afterSequence) + 0.5, liveIndex + 1 + index);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Item> items;
    items.reserve(order.size());
    for (const auto& [key, index] : order) {
        if (index < liveIndex)
            items.push_back({activities[index]});
        else if (index == liveIndex)
            items.push_back({*live});
        else
            items.push_back({turnStarts[index - liveIndex - 1]});
    }
    return items;
}

std::vector<SessionLog::Segment> SessionLog::segments() const {
    std::vector<Segment> segments;
    Segment current;
    const auto close = [&] {
        // A turn that has started is kept even with no activities, while activities before the
        // first turn start form a segment without one. Only the first segment can therefore lack a
        // start.
        if (current.start || !current.activities.empty()) segments.push_back(std::move(current));
        current = {};
    };
    for (const Item& item : items) {
        if (const Activity* activity = item.activity()) {
            current.activities.push_back(*activity);
        } else {
            close();
            current.start = *item.turn();
        }
    }
    close();
    return segments;
}

// Three calls of tools a, a and b followed by text become a Run of two, a Call and a Prose. Order
// is kept, and text between two like calls parts them.
std::vector<Row> SessionLog::activityRows(std::vector<Activity> activities) {
    std::vector<Row> rows;
    std::vector<Activity> group;
    const auto flush = [&] {
        if (group.size() == 1)
            rows.push_back({Call{std::move(group.front())}});
        else if (group.size() > 1)
            rows.push_back({Run{std::move(group)}});
        // The group may have been moved from, so it is cleared to a known empty state before it is
        // filled again.
        group.clear();
    };
    for (Activity& activity : activities) {
        if (!isCall(activity)) {
            flush();
            rows.push_back({Prose{std::move(activity)}});
        } else if (activity.isLive || !activity.toolName) {
            // A running call stands alone, as does one without a tool name, since nothing shows
            // that two nameless calls are alike.
            flush();
            rows.push_back({Call{std::move(activity)}});
        } else {
            if (group.empty() || !like(group.front(), activity)) flush();
            group.push_back(std::move(activity));
        }
    }
    flush();
    return rows;
}

SessionLog::TurnSummary SessionLog::TurnSummary::summarize(const std::vector<Activity>& activities,
                                                           const TurnStart& start) {
    TurnSummary summary{.start = start};
    bool every = true;
    // The turn lasts until its latest finish, or start where no finish is known: a turn begun at
    // 100 with calls finished at 130 and 125 took 30 seconds. A time before the turn's start or
    // one that is not finite gives 0, and without any times the duration keeps its default.
    std::optional<double> latest;
    for (const Activity& activity : activities) {
        if (isCall(activity)) {
            ++summary.calls;
            if (SessionLog::failed(activity)) ++summary.failed;
            every = every && SessionLog::succeeded(activity);
        }
        const std::optional<Date> time = activity.finishedAt ? activity.finishedAt : activity.at;
        if (time) {
            const double seconds = time->secondsSinceReferenceDate;
            if (!latest || seconds > *latest) latest = seconds;
        }
    }
    // A turn without calls does not count as succeeded.
    summary.allSucceeded = summary.calls > 0 && every;
    if (latest) {
        const double duration = *latest - start.at.secondsSinceReferenceDate;
        summary.duration = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    }
    return summary;
}

// The latest turn, and any other with live activity, is shown in full under a divider. Earlier
// turns get a Folded row, followed by their activities if open.
std::vector<Row> SessionLog::rows(const Reading& reading, bool foldsTurns) const {
    const std::vector<Segment> all = segments();
    std::optional<std::size_t> current;
    for (std::size_t i = all.size(); i-- > 0;) {
        if (all[i].start) {
            current = i;
            break;
        }
    }
    std::vector<Row> rows;
    const auto append = [&](const std::vector<Activity>& activities) {
        for (Row& row : activityRows(activities)) rows.push_back(std::move(row));
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Segment& segment = all[i];
        const bool live = std::any_of(segment.activities.begin(), segment.activities.end(),
                                      [](const Activity& a) { return a.isLive; });
        if (!segment.start) {
            append(segment.activities);
        } else if (i == current || live) {
            rows.push_back({Divider{*segment.start}});
            append(segment.activities);
        } else {
            // openedTurns holds the turns switched away from the default, not the open ones. When
            // foldsTurns is set, membership means open; otherwise it means closed.
            const bool flipped = reading.openedTurns.contains(segment.start->afterSequence);
            const bool open = foldsTurns ? flipped : !flipped;
            rows.push_back({Folded{TurnSummary::summarize(segment.activities, *segment.start), open}});
            if (open) append(segment.activities);
        }
    }
    if (reading.hidden.empty()) return rows;
    // Hiding comes after grouping, so calls on either side of a hidden one do not join into a run,
    // and a folded turn's summary still counts hidden calls. A run is judged by its first member.
    std::erase_if(rows, [&](const Row& row) {
        if (const auto* call = row.as<Call>()) return reading.hidden.contains(callType(call->activity));
        if (const auto* run = row.as<Run>()) return reading.hidden.contains(callType(run->members.front()));
        return false;
    });
    return rows;
}

// Leaves out the turn starts, yet groups within each segment, so a run never spans two turns.
std::vector<Row> SessionLog::allRows() const {
    std::vector<Row> rows;
    for (const Segment& segment : segments())
        for (Row& row : activityRows(segment.activities)) rows.push_back(std::move(row));
    return rows;
}

std::vector<Row> SessionLog::recentRows(std::size_t limit) const {
    const std::vector<Segment> all = segments();
    if (all.size() < 2 || !all.back().start) return lastOf(allRows(), limit);
    std::vector<Row> current = lastOf(activityRows(all.back().activities), limit);
    // Earlier rows need room for the divider and at least one row. With limit 10, nine current
    // rows are returned alone, while six are joined by three earlier rows and the divider. The
    // check also keeps the subtraction below from wrapping around.
    if (current.size() + 1 >= limit) return current;
    std::vector<Row> earlier;
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        for (Row& row : activityRows(all[i].activities)) earlier.push_back(std::move(row));
    if (earlier.empty()) return current;
    std::vector<Row> rows = lastOf(earlier, limit - current.size() - 1);
    rows.push_back({Divider{*all.back().start}});
    rows.insert(rows.end(), current.begin(), current.end());
    return rows;
}

std::vector<Row> SessionLog::compactRows(std::vector<Activity> activities,
                                         const std::optional<SessionLog>& log,
                                         const std::optional<std::string>& reply, std::size_t limit) {
    std::vector<Row> rows;
    if (log) {
        // Asks for one row more, as the reply may be removed below. The largest limit is passed as
        // it is, because adding 1 would wrap it to 0.
        rows = log->recentRows(limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1);
    } else {
        const std::size_t count = activities.size();
        rows = activityRows(std::move(activities));
        // A list this long may begin in the middle of a run, so a run at its front is dropped. The
        // count is taken earlier because the activities have been moved from by now.
        if (count >= 12 && !rows.empty() && rows.front().as<Run>()) rows.erase(rows.begin());
    }
    if (reply) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            const auto* prose = it->as<Prose>();
            if (prose && prose->activity.kind == Activity::Kind::said &&
                sys::trimmed(prose->activity.text) == *reply) {
                // Only the newest matching text goes. A reverse iterator's base lies one element
                // further on, hence the step before base(). The erase invalidates the iterator, so
                // the loop must end here. Since only the row's text is trimmed, the reply has to
                // come in trimmed.
                rows.erase(std::next(it).base());
                break;
            }
        }
    }
    rows = lastOf(std::move(rows), limit);
    // Cutting can leave a divider on top with nothing above it to part, so the result may be one
    // row short of the limit.
    if (!rows.empty() && rows.front().as<Divider>()) rows.erase(rows.begin());
    return rows;
}

std::optional<SessionLog::Strip> SessionLog::latestStrip() const {
    const std::vector<Segment> all = segments();
    if (all.empty() || !all.back().start) return std::nullopt;
    Strip strip{.start = *all.back().start};
    std::vector<Strip::Block> blocks;
    const auto add = [&](const Activity& activity, Key row) {
        const bool failedCall = failed(activity);
        std::string text = label(callType(activity)) + ": " + callTitle(activity);
        if (failedCall)
            text += ", failed";
        else if (activity.isLive)
            text += activity.isWaiting ? ", waiting" : ", running";
        // Calls of one run share the row's key but keep their own activity ID.
        blocks.push_back(
            {callType(activity), failedCall, activity.isLive, row, activity.id, std::move(text)});
        if (failedCall) ++strip.failed;
        strip.isLive = strip.isLive || activity.isLive;
    };
    for (const Row& row : activityRows(all.back().activities)) {
        if (const auto* call = row.as<Call>()) add(call->activity, row.key());
        if (const auto* run = row.as<Run>())
            for (const Activity& member : run->members) add(member, row.key());
    }
    // Calls, failures and overflow cover the whole turn, while the blocks are only its last
    // blockLimit calls.
    strip.calls = blocks.size();
    strip.overflow = blocks.size() > Strip::blockLimit ? blocks.size() - Strip::blockLimit : 0;
    strip.blocks = lastOf(blocks, Strip::blockLimit);
    return strip;
}

std::map<CallType, std::size_t> SessionLog::callTypeCounts() const {
    std::map<CallType, std::size_t> counts;
    for (const Item& item : items)
        if (const Activity* activity = item.activity(); activity && isCall(*activity))
            ++counts[callType(*activity)];
    return counts;
}

SessionLog::Key SessionLog::Row::key() const {
    // A divider and a folded row of the same turn have the same key, so a turn keeps its identity
    // when it folds.
    if (const auto* divider = as<Divider>()) return Key::turn(divider->start.afterSequence);
    if (const auto* folded = as<Folded>()) return Key::turn(folded->summary.start.afterSequence);
    const std::int64_t id = rowId(*this);
    return id >= 0 || as<Run>() ? Key::entry(id) : Key::live();
}

bool SessionLog::Row::opensByDefault() const {
    if (const auto* call = as<Call>()) return failed(call->activity);
    if (const auto* run = as<Run>()) return run->failedCount() > 0;
    return false;
}

// The user's choice comes before the default: a failed call 7 starts open and stays shut once 7 is
// in `closed`.
bool SessionLog::Row::isOpen(const std::set<std::int64_t>& expanded,
                             const std::set<std::int64_t>& closed) const {
    if (const auto* folded = as<Folded>()) return folded->open;
    if (!hasOpenableId(*this)) return false;
    const std::int64_t id = rowId(*this);
    return expanded.contains(id) || (opensByDefault() && !closed.contains(id));
}

void SessionLog::Reading::toggle(const Row& row) {
    if (const auto* folded = row.as<Folded>()) {
        const std::int64_t turn = folded->summary.start.afterSequence;
        // Erasing fails when the turn is not in the set, and then it is added. The row's own
        // `open` is unchanged, so the switch shows only once rows are built again.
        if (!openedTurns.erase(turn)) openedTurns.insert(turn);
        return;
    }
    if (!hasOpenableId(row)) return;
    const std::int64_t id = rowId(row);
    if (row.isOpen(expanded, closed)) {
        expanded.erase(id);
        // Only rows open by default need a record of being closed. A call opened and closed before
        // it fails leaves none, so it still opens by itself on failure.
        if (row.opensByDefault()) closed.insert(id);
    } else {
        closed.erase(id);
        expanded.insert(id);
    }
}

// Reads all of the agent's output, where the card takes only the newest entries, and keeps it
// oldest first as itemsOf needs.
SessionLog sessionLog(const Agent& agent, const std::optional<std::string>& note) {
    const std::vector<OutputEntry> output(agent.output.begin(), agent.output.end());
    const SessionCard::BuiltActivity built = SessionCard::buildActivity(
        output, agent.currentCall, agent.info.workingDirectory, agent.info.repositoryRoot);
    const std::vector<TurnStart> starts(agent.turnStarts.begin(), agent.turnStarts.end());
    return {
        .session = agent.id, .items = SessionLog::itemsOf(built.entries, built.live, starts), .note = note};
}

}  // namespace glim::app
