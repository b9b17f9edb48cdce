#include "GlimSystem/Concurrency/Task.hpp"

#include "GlimSystem/Log/Log.hpp"

#include <exception>

namespace glim {

Task::Task(Body body)
    : thread_([body = std::move(body)](std::stop_token stop) {
          try {
              body(std::move(stop));
          } catch (const std::exception& error) {
              sys::Log("task").error("A background task failed: {}", error.what());
          } catch (...) {
              sys::Log("task").error("A background task failed with an unknown error.");
          }
      }) {}

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        release();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Task::~Task() {
    release();
}

void Task::release() noexcept {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    // When the body itself drops the last owner, this runs on the task's own thread, where
    // join() would wait for itself forever. The thread owns the body and its stop state, so
    // it can safely finish unowned: it is already on its way out.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

}  // namespace glim
