#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"

namespace glim::sys {

// Lets one thread interrupt another thread's poll. A wake stays pending until drain(), so a wake
// that lands before the other thread starts waiting is not lost, and a stop request can simply be
// left pending for every later wait to see.
class Waker {
public:
    static Waker create();

    // Safe from any thread, any number of times.
    void wake() const;
    void drain() const;

    // Readable while a wake is pending; for poll sets.
    int fd() const { return fd_.get(); }

private:
    explicit Waker(FileDescriptor fd) : fd_(std::move(fd)) {}

    FileDescriptor fd_;
};

}  // namespace glim::sys
