#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimHookTransport/Setup/IntegrationRepair.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Time/Seconds.hpp"

// Asking a harness for its repairs and performing one can hang on the harness's files or processes,
// so both run under a time limit, and a time-out is an outcome of its own. The bounded work runs on
// a worker thread that nobody waits for once the limit has passed: it shares its state with the
// caller, is asked to stop through its token, and its late answer is dropped, so a hung repair can
// never hang its caller or keep a command-line process from ending.
namespace glim::hooks::IntegrationRepairs {

using Seconds = std::chrono::duration<double>;

// For asking an adapter for its repairs.
inline constexpr Seconds checkLimit{5.0};
// For performing one repair.
inline constexpr Seconds repairLimit{30.0};

// The repair threw.
struct Failed {
    std::exception_ptr error{};
    bool operator==(const Failed&) const = default;
};
struct Done {
    bool operator==(const Done&) const = default;
};
struct TimedOut {
    bool operator==(const TimedOut&) const = default;
};
using Outcome = std::variant<Failed, Done, TimedOut>;

// The state one firstOf call shares between its caller and its worker. It is answered exactly once:
// by the worker's value or error, or by the caller when the limit passed first; a second answer is
// dropped.
template <class T>
class FirstAnswer {
public:
    // Records `value` (none: the limit passed first) or `error` unless an answer came before, then
    // wakes the caller. True when this answer counted.
    bool finish(std::optional<T> value, std::exception_ptr error = nullptr) {
        {
            const std::lock_guard lock(mutex_);
            if (answered_) return false;
            answered_ = true;
            value_ = std::move(value);
            error_ = std::move(error);
        }
        wake_.request_stop();
        return true;
    }

    // Fires once an answer is recorded.
    std::stop_token answeredToken() const { return wake_.get_token(); }
    // The operation's token: fires when the caller stopped waiting for it.
    std::stop_token operationToken() const { return cancel_.get_token(); }
    void cancelOperation() { cancel_.request_stop(); }

    // The recorded answer, rethrowing the worker's error. Only after an answer is recorded.
    std::optional<T> take() {
        const std::lock_guard lock(mutex_);
        if (error_) std::rethrow_exception(error_);
        return std::move(value_);
    }

private:
    std::mutex mutex_;
    bool answered_ = false;
    std::optional<T> value_{};
    std::exception_ptr error_{};
    std::stop_source wake_{};
    std::stop_source cancel_{};
};

// Runs `operation(stopToken)` on a worker and waits, on `clock`, at most `limit` (a zero or negative
// limit does not wait) for its value. None when the limit passed first or `caller` fired; then the
// operation's token fires and whatever it returns later is dropped. An exception the operation
// throws in time is rethrown here. The operation must own what it uses: it may outlive this call.
// Throws std::system_error when no worker can be started.
template <class Operation>
auto firstOf(Seconds limit, Operation operation, const Clock& clock, std::stop_token caller = {})
    -> std::optional<std::invoke_result_t<Operation&, std::stop_token>> {
    using Value = std::invoke_result_t<Operation&, std::stop_token>;
    auto answer = std::make_shared<FirstAnswer<Value>>();
    std::thread([answer, operation = std::move(operation)]() mutable {
        try {
            answer->finish(operation(answer->operationToken()));
        } catch (...) {
            answer->finish(std::nullopt, std::current_exception());
        }
    }).detach();

    const auto wait = std::max(durationFromSeconds(limit.count()), std::chrono::nanoseconds::zero());
    {
        const std::stop_callback onCallerStop(caller, [&answer] { answer->finish(std::nullopt); });
        clock.sleepFor(wait, answer->answeredToken());
    }
    answer->finish(std::nullopt);
    std::optional<Value> value = answer->take();
    if (!value) answer->cancelOperation();
    return value;
}

// The adapter's repairs within `limit`: an empty list at once when it does not adopt
// IntegrationRepairing, none when the limit passed first. What integrationRepairs throws is
// rethrown.
std::optional<std::vector<IntegrationRepair>> repairs(const std::shared_ptr<HarnessAdapter>& adapter,
                                                      Seconds limit, const Clock& clock = *Clock::system());

// Performs `repair` within `limit`. `whenFinished` runs on the worker once the repair's own work
// ends, before the outcome is handed back, and also after a time-out, when that work ends late.
Outcome perform(const IntegrationRepair& repair, Seconds limit, std::function<void()> whenFinished = {},
                const Clock& clock = *Clock::system());

// The sentence shown for a failed setup or repair: the bare text of AdapterError::setupRequired,
// else the error's own description.
std::string describe(const std::exception& error);
std::string describe(const std::exception_ptr& error);

// The seconds as printf's "%g s" writes them: "5 s", "2.5 s".
std::string limitText(Seconds limit);

}  // namespace glim::hooks::IntegrationRepairs
