/*
 * Installs a log sink that keeps copies of the lines of one category, so that a test can ask for
 * their messages by level.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "GlimSystem/Log/Log.hpp"

namespace glim::testing {

// Collects the lines logged in one category while it lives.
class CapturedLog {
public:
    explicit CapturedLog(std::string category) : category_(std::move(category)) {
        // The sink holds this pointer, which is why the class cannot be copied and must clear the
        // sink when destroyed.
        sys::Log::setSink([this](const sys::LogLine& line) {
            // Needs no lock, since category_ is const; the mutex guards lines_ alone.
            if (line.category != category_) return;
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    // No earlier sink is remembered, so none is put back.
    ~CapturedLog() { sys::Log::setSink(nullptr); }

    std::vector<std::string> messages(sys::LogLevel level) const {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const sys::LogLine& line : lines_) {
            if (line.level == level) found.push_back(line.message);
        }
        return found;
    }

private:
    const std::string category_;
    mutable std::mutex mutex_;
    std::vector<sys::LogLine> lines_;
};

}  // namespace glim::testing
