#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace glim::sys {

enum class LogLevel { info, notice, warning, error };

// Where lines go, process-wide; combine with |.
enum class LogDestination : unsigned { none = 0, syslog = 1, standardError = 2 };

constexpr LogDestination operator|(LogDestination a, LogDestination b) {
    return static_cast<LogDestination>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// One logged line as the capture sink sees it.
struct LogLine {
    std::string category;
    LogLevel level;
    std::string message;

    bool operator==(const LogLine&) const = default;
};

// A category of the system log, one per area: `Log log("store"); log.warning("...", x);`.
//
// Lines go to syslog (identity "glimagents", facility user, so the journal holds them) unless
// a command-line tool chooses standard error as well or instead; there each line starts with
// "glim: ". Control characters in messages are escaped so one call is one line.
//
// Never pass secrets (tokens, keys, prompt or tool contents the user has not chosen to show)
// to a log: nothing here redacts them.
//
// Safe to use from any thread; a Log is a cheap value that only names its category.
class Log {
public:
    explicit Log(std::string category) : category_(std::move(category)) {}

    template <class... Args>
    void info(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void notice(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::notice, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void warning(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::warning, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::error, fmt::format(format, std::forward<Args>(args)...));
    }

    void write(LogLevel level, std::string_view message) const;

    const std::string& category() const { return category_; }

    // Process-wide; syslog until changed. Command-line tools set this once at start.
    static void setDestination(LogDestination destination);

    using Sink = std::function<void(const LogLine&)>;
    // For tests: while set, every line goes to the sink instead of the destinations. The sink
    // is called from the logging thread and must be safe to call concurrently. Pass nullptr
    // to restore the destinations.
    static void setSink(Sink sink);

    // This process's newest lines (at most recentLineLimit), oldest first, each as
    // "<ISO 8601 time in UTC> glim: <category>: <message>": what a problem report shows of the log.
    static constexpr std::size_t recentLineLimit = 600;
    static std::vector<std::string> recentLines();

private:
    std::string category_;
};

}  // namespace glim::sys
