#include "Tinyquarter/Tasks/MainTask.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <QMetaObject>

namespace glim::app {
namespace {

class WorkerPool {
public:
    explicit WorkerPool(int count) {
        for (int index = 0; index < count; ++index) {
            threads_.emplace_back([this](std::stop_token stop) { serve(stop); });
        }
    }

    // Each thread finishes what was queued, then stops; the jthreads join.
    ~WorkerPool() = default;

    // Lets each thread finish what was queued, then joins them all.
    void finish() { threads_.clear(); }

    void run(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        ready_.notify_one();
    }

private:
    void serve(std::stop_token stop) {
        while (true) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, stop, [&] { return !queue_.empty(); });
                if (queue_.empty()) return;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<std::function<void()>> queue_;
    // Last, so the threads stop before the queue they read goes.
    std::vector<std::jthread> threads_;
};

WorkerPool& pool() {
    static WorkerPool workers(4);
    return workers;
}

}  // namespace

void runOnWorker(std::function<void()> work) {
    pool().run(std::move(work));
}

void finishWorkers() {
    pool().finish();
}

void postToMain(std::function<void()> resume) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(resume), Qt::QueuedConnection);
}

}  // namespace glim::app
