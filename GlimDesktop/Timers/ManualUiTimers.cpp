/*
 * Keeps timers as shared entries on a clock that starts at zero and moves only in advance(). Each
 * handle shares its entry with the clock: the handle marks it dead, and advance() drops dead
 * entries and runs the due ones. Callbacks run inside advance(), so they may add or release timers
 * while it works.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"

#include <algorithm>

namespace glim::desktop {
namespace {

class ManualUiTimer final : public UiTimer {
public:
    explicit ManualUiTimer(std::shared_ptr<ManualUiTimers::Entry> entry) : entry_(std::move(entry)) {}
    // Only marks the entry, so a handle may be released from its own callback and may outlive the
    // clock; the next advance() removes the entry.
    ~ManualUiTimer() override { entry_->alive = false; }

private:
    std::shared_ptr<ManualUiTimers::Entry> entry_;
};

// Below any interval a view uses; keeps sums of tenths from missing their moment.
constexpr double tolerance = 1e-9;

}  // namespace

std::unique_ptr<UiTimer> ManualUiTimers::repeating(double seconds, std::function<void()> tick) {
    return add(seconds, true, std::move(tick));
}

std::unique_ptr<UiTimer> ManualUiTimers::once(double seconds, std::function<void()> fire) {
    return add(seconds, false, std::move(fire));
}

std::unique_ptr<UiTimer> ManualUiTimers::deadline(double seconds, std::function<void()> fire) {
    return add(seconds, false, std::move(fire));
}

std::unique_ptr<UiTimer> ManualUiTimers::add(double seconds, bool repeats, std::function<void()> callback) {
    auto entry = std::make_shared<Entry>();
    // The floor makes time move between ticks: a repeating timer of zero seconds would otherwise
    // stay due and advance() would never end.
    entry->interval = std::max(seconds, 0.001);
    entry->due = now_ + entry->interval;
    entry->repeats = repeats;
    entry->callback = std::move(callback);
    entries_.push_back(entry);
    return std::make_unique<ManualUiTimer>(entry);
}

void ManualUiTimers::advance(double seconds) {
    const double end = now_ + seconds;
    while (true) {
        std::erase_if(entries_, [](const auto& entry) { return !entry->alive; });
        std::shared_ptr<Entry> next;
        for (const auto& entry : entries_) {
            // With a 0.1 s repeat, the third due time sums to 0.30000000000000004, so advance(0.3)
            // gives three ticks only thanks to the tolerance. Among equal due times the entry
            // added first wins.
            if (entry->fired || entry->due > end + tolerance) continue;
            if (!next || entry->due < next->due) next = entry;
        }
        if (!next) break;
        now_ = std::max(now_, next->due);
        // The entry is moved on before its callback runs, so counts and delays read from inside
        // the callback no longer include this tick.
        if (next->repeats) {
            next->due += next->interval;
        } else {
            next->fired = true;
        }
        const auto callback = next->callback;
        callback();
    }
    now_ = end;
}

std::size_t ManualUiTimers::activeCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) { return entry->alive; }));
}

std::size_t ManualUiTimers::armedCount() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) {
        return entry->alive && (entry->repeats || !entry->fired);
    }));
}

std::vector<double> ManualUiTimers::repeatingIntervals() const {
    std::vector<double> intervals;
    for (const auto& entry : entries_) {
        if (entry->alive && entry->repeats) intervals.push_back(entry->interval);
    }
    return intervals;
}

std::vector<double> ManualUiTimers::pendingDelays() const {
    std::vector<double> delays;
    for (const auto& entry : entries_) {
        if (entry->alive && !entry->repeats && !entry->fired) delays.push_back(entry->due - now_);
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

}  // namespace glim::desktop
