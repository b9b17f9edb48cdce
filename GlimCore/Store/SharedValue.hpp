#pragma once

#include <memory>
#include <utility>

namespace glim {

// An immutable value held by a shared pointer, so that snapshots published one after another
// share what did not change between them. It reads as a const T, converts to const T&, and
// compares by value; a value shared by both sides is recognised without comparing it.
template <class T>
class SharedValue {
public:
    SharedValue() : value_(std::make_shared<const T>()) {}
    SharedValue(T value) : value_(std::make_shared<const T>(std::move(value))) {}
    // `value` must not be null.
    explicit SharedValue(std::shared_ptr<const T> value) : value_(std::move(value)) {}

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    const T& get() const { return *value_; }
    operator const T&() const { return *value_; }

    const std::shared_ptr<const T>& pointer() const { return value_; }

    bool operator==(const SharedValue& other) const {
        return value_ == other.value_ || *value_ == *other.value_;
    }

private:
    std::shared_ptr<const T> value_;
};

}  // namespace glim
