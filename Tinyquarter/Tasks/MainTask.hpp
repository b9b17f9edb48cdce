#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace glim::app {

// A task on the GUI thread, written as a coroutine: it starts at once, runs until its first
// `co_await offMain(...)`, and goes on from there when the work is done, on the GUI thread again.
// Nobody waits for it; it ends by returning or, after an await, when its owner is gone.
struct MainTask {
    struct promise_type {
        MainTask get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // A main-thread task that lets an error escape has a bug; failing loudly finds it.
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

// The shell's four worker threads; the pool joins them when the process ends.
void runOnWorker(std::function<void()> work);
// Joins the workers once they have done what was queued. The program calls it before it returns:
// the exit handlers destroy function statics (built-in tables, caches) that work still running on a
// worker may be reading.
void finishWorkers();

// Calls `resume` on the GUI thread from any thread, through the event loop.
void postToMain(std::function<void()> resume);

// What `co_await offMain(owner, work)` waits on: `work` runs on a worker; the task resumes on the
// GUI thread with its result (or its exception), or is destroyed there when `owner` has gone.
template <class Work>
class OffMain {
public:
    using Result = std::invoke_result_t<Work&>;

    OffMain(QObject* owner, Work work) : owner_(owner), work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        runOnWorker([this, handle] {
            try {
                if constexpr (std::is_void_v<Result>)
                    work_();
                else
                    result_.emplace(work_());
            } catch (...) {
                error_ = std::current_exception();
            }
            postToMain([this, handle] {
                if (owner_.isNull())
                    handle.destroy();
                else
                    handle.resume();
            });
        });
    }

    Result await_resume() {
        if (error_) std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<Result>) return std::move(*result_);
    }

private:
    struct Nothing {};
    QPointer<QObject> owner_;
    Work work_;
    std::conditional_t<std::is_void_v<Result>, Nothing, std::optional<Result>> result_;
    std::exception_ptr error_;
};

// Name the awaitable before awaiting it (`auto read = offMain(...); co_await read;`): g++ 12
// destroys temporaries of a co_await expression twice.
template <class Work>
OffMain<Work> offMain(QObject* owner, Work work) {
    return OffMain<Work>(owner, std::move(work));
}

}  // namespace glim::app
