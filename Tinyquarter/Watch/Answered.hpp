#pragma once

#include "Tinyquarter/Tasks/MainTask.hpp"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QObject>
#include <QPointer>

namespace glim::app {

// What `co_await answered<T>(owner, ask)` waits on: `ask` is given a reply callback (a dialog's
// completion, say); the task resumes on the GUI thread with the first reply, through the event
// loop, or is destroyed there when `owner` has gone. Name it before awaiting, as `offMain`.
template <class T>
class Answered {
public:
    Answered(QObject* owner, std::function<void(std::function<void(T)>)> ask)
        : owner_(owner), ask_(std::move(ask)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        auto replied = std::make_shared<bool>(false);
        ask_([this, handle, replied, owner = owner_](T value) {
            if (*replied) return;
            *replied = true;
            postToMain([this, handle, owner, value = std::move(value)]() mutable {
                if (owner.isNull()) {
                    handle.destroy();
                    return;
                }
                value_.emplace(std::move(value));
                handle.resume();
            });
        });
    }

    T await_resume() { return std::move(*value_); }

private:
    QPointer<QObject> owner_;
    std::function<void(std::function<void(T)>)> ask_;
    std::optional<T> value_;
};

template <class T>
Answered<T> answered(QObject* owner, std::function<void(std::function<void(T)>)> ask) {
    return Answered<T>(owner, std::move(ask));
}

}  // namespace glim::app
