#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace glim {

// A body running on its own thread, owned by this handle. cancel() asks the body to stop
// through its stop token; destroying the handle asks and then waits for the body to return.
// An exception escaping the body is reported on stderr instead of ending the process.
class Task {
public:
    using Body = std::function<void(std::stop_token)>;

    explicit Task(Body body);
    Task(Task&& other) noexcept = default;
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    void cancel() { thread_.request_stop(); }
    bool isCancelled() const { return thread_.get_stop_token().stop_requested(); }

private:
    void release() noexcept;

    std::jthread thread_;
};

}  // namespace glim
