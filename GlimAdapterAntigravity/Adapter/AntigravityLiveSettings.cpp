#include "GlimAdapterAntigravity/Adapter/AntigravityLiveSettings.hpp"

#include <sys/stat.h>


namespace glim::agy {

AntigravityLiveSettings::AntigravityLiveSettings(std::string path, Settings initial, Load load, Report report)
    : path_(std::move(path)), load_(std::move(load)), report_(std::move(report)), current_(std::move(initial)) {}

AntigravityLiveSettings::Settings AntigravityLiveSettings::read() {
    std::lock_guard lock(mutex_);
    const std::optional<Stamp> stamp = fileStamp(path_);
    if (stamped_ && stamp == stamp_) return current_;
    stamp_ = stamp;
    stamped_ = true;
    try {
        current_ = load_(path_).settingsForAdapter(HarnessID{"antigravity"});
    } catch (const std::exception& error) {
        report_(std::string("Antigravity approvals keep their last good settings: ") + error.what());
    }
    return current_;
}

std::optional<AntigravityLiveSettings::Stamp> AntigravityLiveSettings::fileStamp(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return Stamp{.device = static_cast<std::uint64_t>(status.st_dev),
                 .inode = static_cast<std::uint64_t>(status.st_ino),
                 .size = static_cast<std::int64_t>(status.st_size),
                 .seconds = static_cast<std::int64_t>(status.st_mtim.tv_sec),
                 .nanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

}  // namespace glim::agy
