/*
 * Escapes each message, records it in a bounded in-memory history, then hands it to the sink or,
 * without one, to the chosen destinations. The process-wide state sits in one Configuration behind
 * its mutex. write copies what it needs under the lock and delivers after releasing it, so a sink
 * may itself log without deadlock.
 */
#include "GlimSystem/Log/Log.hpp"

#include "GlimSystem/Files/WriteAll.hpp"

#include <syslog.h>
#include <unistd.h>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include <fmt/chrono.h>

namespace glim::sys {
namespace {

struct RecentLine {
    std::chrono::system_clock::time_point time;
    std::string text;  // "category: message"
};

struct Configuration {
    std::mutex mutex;
    LogDestination destination = LogDestination::syslog;
    // Shared so that a sink replaced during a call lives until that call returns.
    std::shared_ptr<const Log::Sink> sink;
    bool syslogOpened = false;
    std::deque<RecentLine> recent;
};

// Never destroyed, so logging from other static destructors stays valid.
Configuration& configuration() {
    static auto* instance = new Configuration;
    return *instance;
}

// Destinations are bit flags, so `none` includes nothing.
bool includes(LogDestination set, LogDestination member) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(member)) != 0;
}

std::string escapeControlCharacters(std::string_view message) {
    std::string escaped;
    escaped.reserve(message.size());
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            // Tabs and bytes from 0x80 up pass through, which keeps UTF-8 text intact; 0x1B
            // becomes \x1b.
            escaped += "\\r";
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            escaped += fmt::format("\\x{:02x}", byte);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::info:
            return LOG_INFO;
        case LogLevel::notice:
            return LOG_NOTICE;
        case LogLevel::warning:
            return LOG_WARNING;
        case LogLevel::error:
            return LOG_ERR;
    }
    // Reached only by a value outside the enumerators, which is reported as an error.
    return LOG_ERR;
}

std::string_view standardErrorLabel(LogLevel level) {
    switch (level) {
        case LogLevel::info:
        case LogLevel::notice:
            return "";
        case LogLevel::warning:
            return "warning: ";
        case LogLevel::error:
            return "error: ";
    }
    return "";
}

}  // namespace

void Log::write(LogLevel level, std::string_view message) const {
    LogDestination destination;
    std::shared_ptr<const Sink> sink;
    const std::string text = escapeControlCharacters(message);
    {
        auto& config = configuration();
        const std::lock_guard lock(config.mutex);
        // Recorded whatever the destination, so recentLines has the line even with `none` or a
        // sink set.
        config.recent.push_back({std::chrono::system_clock::now(), category_ + ": " + text});
        if (config.recent.size() > recentLineLimit) config.recent.pop_front();
        destination = config.destination;
        sink = config.sink;
        // openlog runs once, and only when a line is about to go to syslog; the flag is guarded by
        // the mutex.
        if (!sink && includes(destination, LogDestination::syslog) && !config.syslogOpened) {
            ::openlog("glimagents", LOG_PID, LOG_USER);
            config.syslogOpened = true;
        }
    }
    if (sink) {
        (*sink)(LogLine{category_, level, text});
        return;
    }
    // The text is passed as an argument, so a percent sign in it is not read as a format.
    if (includes(destination, LogDestination::syslog)) {
        ::syslog(syslogPriority(level), "%s: %s", category_.c_str(), text.c_str());
    }
    if (includes(destination, LogDestination::standardError)) {
        // One write per line, so lines from concurrent threads do not interleave.
        tryWriteAll(STDERR_FILENO, fmt::format("glim: {}{}\n", standardErrorLabel(level), text));
    }
}

void Log::setDestination(LogDestination destination) {
    auto& config = configuration();
    const std::lock_guard lock(config.mutex);
    config.destination = destination;
}

std::vector<std::string> Log::recentLines() {
    std::deque<RecentLine> recent;
    {
        auto& config = configuration();
        const std::lock_guard lock(config.mutex);
        // Copying under the lock and formatting afterwards keeps logging threads from waiting on
        // the formatting.
        recent = config.recent;
    }
    std::vector<std::string> lines;
    lines.reserve(recent.size());
    for (const RecentLine& line : recent)
        // fmt formats a time point in the local zone; the lines are in UTC.
        lines.push_back(fmt::format("{:%Y-%m-%dT%H:%M:%S}Z glim: {}",
                                    fmt::gmtime(std::chrono::system_clock::to_time_t(line.time)), line.text));
    return lines;
}

void Log::setSink(Sink sink) {
    auto& config = configuration();
    const std::lock_guard lock(config.mutex);
    // An empty function becomes a null pointer, which write takes as no sink. A write that has
    // already copied the previous sink may still call it after this returns.
    config.sink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
}

}  // namespace glim::sys
