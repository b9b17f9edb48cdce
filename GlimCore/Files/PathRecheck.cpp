#include "GlimCore/Files/PathRecheck.hpp"

#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Files/PathInfo.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace glim {
namespace {

// What one stat says about an entry, as far as a change to a followed file shows in it: the entry,
// or why there is none.
struct Status {
    int error = 0;
    std::optional<sys::PathInfo> info{};

    bool operator==(const Status&) const = default;
};

Status statusOf(const std::string& path, bool followLink) {
    std::optional<sys::PathInfo> info = followLink ? sys::statIfAny(path) : sys::lstatIfAny(path);
    if (!info) return {.error = errno};
    return {.info = std::move(info)};
}

// The entry itself and, through a link, what it leads to.
struct Look {
    Status itself;
    Status followed;

    bool operator==(const Look&) const = default;
};

Look lookAt(const std::string& path) {
    Look look{statusOf(path, false), {}};
    const bool link = look.itself.info && look.itself.info->type == sys::FileType::symlink;
    look.followed = link ? statusOf(path, true) : look.itself;
    return look;
}

}  // namespace

struct PathRecheck::Registration::Entry {
    Entry(std::string path, std::function<void()> changed)
        : path(std::move(path)), changed(std::move(changed)), last(lookAt(this->path)) {}

    const std::string path;
    const std::function<void()> changed;
    // Touched by the rounds' thread only once the entry is listed.
    Look last;
    std::atomic<bool> again = false;
};

// The rounds of one clock: its registered entries and the thread that looks at them.
struct PathRecheck::Registration::Rounds {
    explicit Rounds(std::shared_ptr<const Clock> clock) : clock(std::move(clock)) {}
    ~Rounds() { task.reset(); }

    void add(const std::shared_ptr<Entry>& entry) {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }

    void remove(const std::shared_ptr<Entry>& entry) {
        std::lock_guard lock(mutex);
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    }

    void run(const std::stop_token& stop) {
        while (clock->sleepFor(interval, stop)) {
            std::vector<std::shared_ptr<Entry>> listed;
            {
                std::lock_guard lock(mutex);
                listed = entries;
            }
            for (const std::shared_ptr<Entry>& entry : listed) {
                if (stop.stop_requested()) return;
                Look now = lookAt(entry->path);
                const bool changed = now != entry->last;
                entry->last = std::move(now);
                if (entry->again.exchange(false) || changed) entry->changed();
            }
        }
    }

    const std::shared_ptr<const Clock> clock;
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    // Started once the rounds are shared, so that it never outlives them.
    std::optional<Task> task;
};

PathRecheck::Registration::Registration(std::shared_ptr<Rounds> rounds, std::shared_ptr<Entry> entry)
    : rounds_(std::move(rounds)), entry_(std::move(entry)) {}

PathRecheck::Registration::~Registration() {
    if (rounds_ && entry_) rounds_->remove(entry_);
}

void PathRecheck::Registration::callAgain() const {
    if (entry_) entry_->again = true;
}

PathRecheck::Registration PathRecheck::watch(const std::shared_ptr<const Clock>& clock, std::string path,
                                             std::function<void()> changed) {
    // The running rounds of each clock; a clock lives at least as long as its rounds.
    static std::mutex mutex;
    static std::map<const Clock*, std::weak_ptr<Registration::Rounds>> known;
    auto entry = std::make_shared<Registration::Entry>(std::move(path), std::move(changed));
    std::shared_ptr<Registration::Rounds> rounds;
    {
        std::lock_guard lock(mutex);
        rounds = known[clock.get()].lock();
        if (!rounds) {
            rounds = std::make_shared<Registration::Rounds>(clock);
            rounds->task.emplace([raw = rounds.get()](std::stop_token stop) { raw->run(stop); });
            known[clock.get()] = rounds;
        }
        // Rounds whose clock went are forgotten as new ones come.
        std::erase_if(known, [](const auto& item) { return item.second.expired(); });
    }
    rounds->add(entry);
    return Registration(std::move(rounds), std::move(entry));
}

}  // namespace glim
