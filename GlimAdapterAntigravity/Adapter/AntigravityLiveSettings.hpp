#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "GlimCore/Configuration/Configuration.hpp"

namespace glim::agy {

// The adapter's settings as the configuration file says now, for the choices that follow the
// settings window without a restart (scope and held tools). The file is decoded again only when its
// status stamp changed; one that fails to load keeps the last good settings and is reported once
// per change, since the stamp is taken before the load.
class AntigravityLiveSettings {
public:
    using Settings = std::map<std::string, std::string>;
    using Load = std::function<Configuration(const std::string& path)>;
    using Report = std::function<void(const std::string& message)>;

    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;

        bool operator==(const Stamp&) const = default;
    };

    AntigravityLiveSettings(std::string path, Settings initial, Load load, Report report);

    // Under the lock for its whole run, the file read included, so callers together load once.
    Settings read();

    // From stat on the path (links followed); absent when stat fails.
    static std::optional<Stamp> fileStamp(const std::string& path);

private:
    const std::string path_;
    const Load load_;
    const Report report_;
    std::mutex mutex_;
    std::optional<Stamp> stamp_;
    bool stamped_ = false;
    Settings current_;
};

}  // namespace glim::agy
