/*
 * Serves the adapter's settings from memory and loads them again when the file's stamp differs
 * from the one kept.
 */
#include "GlimAdapterAntigravity/Adapter/AntigravityLiveSettings.hpp"

#include <chrono>

#include "GlimSystem/Files/PathInfo.hpp"

namespace glim::agy {

AntigravityLiveSettings::AntigravityLiveSettings(std::string path, Settings initial, Load load, Report report)
    : path_(std::move(path)),
      load_(std::move(load)),
      report_(std::move(report)),
      current_(std::move(initial)) {}

AntigravityLiveSettings::Settings AntigravityLiveSettings::read() {
    std::lock_guard lock(mutex_);
    const std::optional<Stamp> stamp = fileStamp(path_);
    // An absent stamp is a valid state of the file, so stamped_ tells a missing file already tried
    // from a first call.
    if (stamped_ && stamp == stamp_) return current_;
    stamp_ = stamp;
    stamped_ = true;
    try {
        // The assignment happens only after loading succeeds, so a throw leaves current_ whole.
        current_ = load_(path_).settingsForAdapter(HarnessID{"antigravity"});
    } catch (const std::exception& error) {
        report_(std::string("Antigravity approvals keep their last good settings: ") + error.what());
    }
    return current_;
}

std::optional<AntigravityLiveSettings::Stamp> AntigravityLiveSettings::fileStamp(const std::string& path) {
    const std::optional<sys::PathInfo> status = sys::statIfAny(path);
    if (!status) return std::nullopt;
    const auto modified = status->modificationTime.time_since_epoch();
    // Rounding down keeps the nanoseconds from going negative: a time 0.25 seconds before the
    // epoch gives -1 seconds and 750000000 nanoseconds.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(modified);
    return Stamp{
        .device = static_cast<std::uint64_t>(status->device),
        .inode = static_cast<std::uint64_t>(status->inode),
        .size = static_cast<std::int64_t>(status->size),
        .seconds = static_cast<std::int64_t>(seconds.count()),
        .nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(modified - seconds).count()};
}

}  // namespace glim::agy
