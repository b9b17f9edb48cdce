/*
 * Asks agy for its usage report, once or as a stream of polls. A failed fetch gives an absent
 * snapshot, so the polling loop tries again at its next turn. The loop takes hold of the adapter
 * for each fetch and lets go before it sleeps. One shared stop source joins both ways a poll is
 * told to end: the stream's termination and the stop token of the poll's owner.
 */
#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"
#include "GlimAdapterAntigravity/Agy/AgyEnvironment.hpp"
#include "GlimAdapterAntigravity/Agy/AntigravityUsage.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimSystem/Time/Seconds.hpp"

namespace glim::agy {

std::optional<UsageSnapshot> AntigravityAdapter::fetchUsage(Date time, std::stop_token stopToken) {
    if (!agyPath_) return std::nullopt;
    try {
        ScriptExplainRunner runner(AntigravityUsage::runTimeLimit, AntigravityUsage::runOutputLimit);
        const std::string report =
            runner.run(*agyPath_, {"usage", "--json"}, agyEnvironment(environment_), "", {}, stopToken);
        return AntigravityUsage::snapshot(report, harnessID(), time);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AsyncStream<UsageSnapshot>::Stream AntigravityAdapter::usageUpdates() {
    auto [stream, continuation] = AsyncStream<UsageSnapshot>::make();
    // The adapter holds the poll in usagePolls_, so a strong capture would keep the adapter alive
    // through its own poll.
    const std::weak_ptr<AntigravityAdapter> weak = weak_from_this();
    auto cancelled = std::make_shared<std::stop_source>();
    continuation.onTermination([cancelled](Termination) { cancelled->request_stop(); });
    std::lock_guard lock(mutex_);
    usagePolls_.emplace_back([weak, continuation, cancelled](std::stop_token ownerStop) {
        std::stop_callback ownerStopped(ownerStop, [cancelled] { cancelled->request_stop(); });
        const std::stop_token stop = cancelled->get_token();
        std::optional<std::vector<UsageLimit>> published;
        while (!stop.stop_requested()) {
            std::shared_ptr<AntigravityAdapter> self = weak.lock();
            if (!self) break;
            // A failed fetch leaves the published limits alone, so the same limits coming back
            // after a failure are not sent twice.
            if (std::optional<UsageSnapshot> snapshot = self->fetchUsage(self->clock_->now(), stop);
                snapshot && snapshot->limits != published) {
                published = snapshot->limits;
                continuation.yield(std::move(*snapshot));
            }
            const std::shared_ptr<Clock> clock = self->clock_;
            const auto interval = durationFromSeconds(self->settings_.usagePollSeconds);
            // Clock and interval are copied out first, so the sleep does not prolong the adapter's
            // life.
            self.reset();
            clock->sleepForContinuous(interval, stop);
        }
        continuation.finish();
    });
    return std::move(stream);
}

}  // namespace glim::agy
