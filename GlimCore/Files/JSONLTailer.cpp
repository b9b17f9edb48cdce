#include "GlimCore/Files/JSONLTailer.hpp"

#include "GlimCore/Files/JSONLFollower.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Events/FileEvents.hpp"
#include "GlimSystem/Events/PathAppearance.hpp"
#include "GlimSystem/Files/EntryUse.hpp"
#include "GlimSystem/Net/PollWait.hpp"
#include "GlimSystem/Net/Waker.hpp"

#include <algorithm>
#include <stop_token>
#include <utility>
#include <vector>

namespace glim {
namespace {

bool replacedOrRemoved(const std::vector<sys::FileEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const sys::FileEvent& event) {
        return event.kind == sys::FileEvent::Kind::deleted || event.kind == sys::FileEvent::Kind::moved;
    });
}

}  // namespace

// What the tailer's threads share with it and with the consumer's termination handler.
struct JSONLTailer::Channel {
    Channel(Deliver deliver, Finish finish) : deliver(std::move(deliver)), finish(std::move(finish)) {}

    bool deliverRecord(Record&& record) {
        // Yielding under the lock keeps a replaced consumer from receiving anything more.
        std::lock_guard lock(mutex);
        return deliver && deliver(std::move(record));
    }

    // False once this run has stopped; else the previous consumer comes back in the arguments,
    // to be released outside the lock.
    bool replaceConsumer(Deliver& newDeliver, Finish& newFinish, std::uint64_t& newGeneration) {
        std::lock_guard lock(mutex);
        if (stopped) return false;
        std::swap(deliver, newDeliver);
        std::swap(finish, newFinish);
        newGeneration = ++generation;
        return true;
    }

    // Ends the run for a consumer that went away, unless it was replaced meanwhile.
    void stopIfCurrent(std::uint64_t consumerGeneration) {
        {
            std::lock_guard lock(mutex);
            if (stopped || generation != consumerGeneration) return;
            stopped = true;
        }
        stop.request_stop();
    }

    std::pair<Deliver, Finish> takeConsumer() {
        std::lock_guard lock(mutex);
        stopped = true;
        return {std::exchange(deliver, nullptr), std::exchange(finish, nullptr)};
    }

    void requestRefresh() {
        {
            std::lock_guard lock(mutex);
            refreshDue = true;
        }
        waker.wake();
    }

    bool takeRefresh() {
        std::lock_guard lock(mutex);
        return std::exchange(refreshDue, false);
    }

    std::mutex mutex;
    Deliver deliver;
    Finish finish;
    std::uint64_t generation = 0;
    bool stopped = false;
    bool refreshDue = false;

    // Ends both threads; each Task's own stop request is linked to it.
    std::stop_source stop;
    const sys::Waker waker = sys::Waker::create();
};

struct JSONLTailer::Run {
    std::shared_ptr<Channel> channel;
    // The recovery tick: only a change at the path (or a failed attempt) wakes the reader.
    std::optional<PathRecheck::Registration> recheck;
    // Declared last, so it is joined before the channel and the recheck are released.
    std::optional<Task> reader;
};

namespace {

template <class Channel>
void follow(JSONLFollower& follower, Channel& channel, const PathRecheck::Registration& recheck,
            std::stop_token stop) {
    const std::stop_callback wakeOnStop(stop, [&channel] { channel.waker.wake(); });
    const auto deliver = [&channel](JSONLTailer::Record&& record) {
        return channel.deliverRecord(std::move(record));
    };
    bool readDue = follower.holdsFile();
    while (!stop.stop_requested()) {
        if (!follower.holdsFile()) {
            const JSONLFollower::OpenOutcome outcome = follower.open();
            if (outcome == JSONLFollower::OpenOutcome::opened) {
                readDue = true;
            } else {
                if (outcome == JSONLFollower::OpenOutcome::failed) {
                    // Unreadable for now (refused, a loop of links, out of descriptors): the recovery
                    // tick tries again whether or not the path changes.
                    follower.reportOpenFailure();
                    recheck.callAgain();
                } else {
                    // The first line of a file that is yet to be made is read as soon as it is made;
                    // an entry in its place is waited on the same way, never looked at again and again.
                    follower.reportProblem();
                    if (sys::waitForPath(follower.path(), sys::EntryUse::regularFile, channel.waker) ==
                        sys::PathAppearance::mayExist)
                        continue;
                }
                // Woken, or without a watch: the recovery tick looks again once the path changes.
                sys::pollWait(channel.waker.fd(), sys::PollInterest::readable, sys::waitForever);
                channel.waker.drain();
                channel.takeRefresh();
                continue;
            }
        }
        if (readDue) {
            readDue = false;
            // A read that failed is tried again at the next tick, whether or not the path changes.
            if (!follower.readAvailable(deliver, stop)) recheck.callAgain();
            continue;
        }
        const std::vector<sys::FileEvent> events = follower.waitForEvents(channel.waker);
        channel.waker.drain();
        const bool refresh = channel.takeRefresh();
        if (stop.stop_requested()) break;
        // The tick also catches a replacement whose events were lost or never watched.
        if (replacedOrRemoved(events) || (refresh && !follower.pathNamesOpenFile())) {
            // Lines written just before a rotation are still in the old file.
            follower.readAvailable(deliver, stop);
            follower.close();
        } else if (refresh || !events.empty()) {
            readDue = true;
        }
    }
}

}  // namespace

JSONLTailer::JSONLTailer(std::string path, StartPosition start, Decoding decoding, std::size_t lineLimit,
                         std::shared_ptr<Clock> clock)
    : path_(std::move(path)),
      start_(start),
      decoding_(decoding),
      lineLimit_(lineLimit),
      clock_(std::move(clock)) {}

JSONLTailer::~JSONLTailer() {
    stop();
}

AsyncStream<JSONLTailer::Record>::Stream JSONLTailer::records() {
    auto pair = AsyncStream<Record>::make();
    const auto continuation = pair.continuation;
    attach([continuation](
               Record&& record) { return continuation.yield(std::move(record)) != YieldResult::terminated; },
           [continuation] { continuation.finish(); },
           [&continuation](std::function<void(Termination)> handler) {
               continuation.onTermination(std::move(handler));
           });
    return std::move(pair.stream);
}

AsyncStream<std::string>::Stream JSONLTailer::lines() {
    auto pair = AsyncStream<std::string>::make();
    const auto continuation = pair.continuation;
    attach(
        [continuation](Record&& record) {
            return continuation.yield(std::move(record.line)) != YieldResult::terminated;
        },
        [continuation] { continuation.finish(); },
        [&continuation](std::function<void(Termination)> handler) {
            continuation.onTermination(std::move(handler));
        });
    return std::move(pair.stream);
}

void JSONLTailer::attach(Deliver deliver, Finish finish, const OnEnd& onEnd) {
    const std::lock_guard operations(operations_);
    std::uint64_t generation = 0;
    if (!run_ || !run_->channel->replaceConsumer(deliver, finish, generation)) {
        // A run whose consumer went away has ended on its own; join it before starting anew.
        run_.reset();
        run_ = startRun(std::move(deliver), std::move(finish));
    }
    // Releasing a replaced consumer finishes its stream; its handler sees a stale generation.
    deliver = nullptr;
    finish = nullptr;
    onEnd([channel = std::weak_ptr<Channel>(run_->channel), generation](Termination) {
        if (const auto current = channel.lock()) current->stopIfCurrent(generation);
    });
}

std::unique_ptr<JSONLTailer::Run> JSONLTailer::startRun(Deliver deliver, Finish finish) {
    auto run = std::make_unique<Run>();
    run->channel = std::make_shared<Channel>(std::move(deliver), std::move(finish));
    auto follower = std::make_shared<JSONLFollower>(path_, start_, decoding_, lineLimit_, skippedLines_);
    // Looked at before the file is opened, so that whatever changes after the open is found.
    run->recheck.emplace(PathRecheck::watch(clock_, path_, [channel = std::weak_ptr<Channel>(run->channel)] {
        if (const auto alive = channel.lock()) alive->requestRefresh();
    }));
    // Fixes the start offset before the caller goes on; whatever fails is retried by the reader.
    follower->open();

    run->reader.emplace([channel = run->channel, follower, recheck = &*run->recheck](std::stop_token own) {
        const std::stop_callback link(std::move(own), [&channel] { channel->stop.request_stop(); });
        follow(*follower, *channel, *recheck, channel->stop.get_token());
        // Close the file now rather than when the tailer joins this thread.
        follower->close();
    });
    return run;
}

void JSONLTailer::stop() {
    const std::lock_guard operations(operations_);
    std::unique_ptr<Run> run = std::move(run_);
    if (!run) return;
    auto [deliver, finish] = run->channel->takeConsumer();
    run->channel->stop.request_stop();
    run.reset();
    deliver = nullptr;
    if (finish) finish();
}

}  // namespace glim
