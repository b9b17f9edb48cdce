#pragma once

#include "GlimSystem/Time/Clock.hpp"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::claude {

// The recovery worker's flight recorder: an append-only JSON-lines log, rotated at a size limit,
// and two summaries per worker instance (its heartbeat and its lifecycle) from which a stalled or
// late worker can be told afterwards. Shared by every copy of the service; record() is safe from
// any thread and never fails its caller: what cannot be written is lost.
class RecoveryTrace {
public:
    static constexpr std::uint64_t defaultMaximumBytes = 2 * 1024 * 1024;
    static constexpr std::size_t recentRecordCount = 80;
    static constexpr std::size_t keptWorkers = 3;
    static constexpr double wakeInterval = 15;

    // Facts stamped on every record; the process name is that of the running executable.
    struct Stamp {
        pid_t pid = 0;
        std::string process{};

        static Stamp current();
    };

    // `directory` defaults to the log's folder; the log to "worker-<pid>-<worker>.jsonl" there.
    RecoveryTrace(std::optional<std::string> url, std::optional<std::string> directory,
                  std::uint64_t maximumBytes = defaultMaximumBytes,
                  std::shared_ptr<const Clock> clock = Clock::system(), Stamp stamp = Stamp::current());

    // The log file named by GLIMAGENTS_RECOVERY_TRACE, when set and not empty.
    static std::optional<std::string> traceURL();

    const std::optional<std::string>& url() const { return url_; }
    const std::optional<std::string>& directory() const { return directory_; }
    const std::string& worker() const { return worker_; }
    const Stamp& stamp() const { return stamp_; }
    const Clock& clock() const { return *clock_; }

    // Worker events pass `heartbeat`; the runtime's own events, stack captures and incidents do not.
    void record(std::string_view event, const nlohmann::json& fields, bool heartbeat);

    std::optional<std::string> heartbeatURL() const;
    std::optional<std::string> lifecycleURL() const;
    // The log's last 80 lines that parse as objects, in file order.
    std::vector<nlohmann::json> recentRecords() const;

private:
    void prepareDirectory();
    void append(const std::string& line);
    void summarise(const nlohmann::json& record, std::string_view event, bool heartbeat);

    std::optional<std::string> url_;
    std::optional<std::string> directory_;
    std::string worker_;
    std::uint64_t maximumBytes_;
    std::shared_ptr<const Clock> clock_;
    Stamp stamp_;

    std::mutex mutex_;
    nlohmann::json heartbeat_ = nlohmann::json::object();
    nlohmann::json lifecycle_ = nlohmann::json::object();
    bool prepared_ = false;
};

}  // namespace glim::claude
