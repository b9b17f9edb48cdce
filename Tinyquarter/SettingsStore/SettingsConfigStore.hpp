#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <optional>
#include <string>
#include <utility>

namespace glim::app {

// The settings window's handle on config.json. Holds nothing but the location: every call reads
// the file anew.
struct SettingsConfigStore {
    // What a page is built from: the file's configuration, or the defaults with the reason the
    // file could not be read.
    struct Reading {
        Configuration configuration;
        std::optional<std::string> failure;

        bool operator==(const Reading&) const = default;
    };

    sys::Url url;

    // Never fails: a file that cannot be read gives Configuration{} and one log line naming it.
    Configuration load() const;
    Reading read() const;

    // Records that the reporting disclosure was shown, starting the crash reports' clock when they
    // are on; writes only when that changed. Throws what reading or saving throws.
    std::pair<Configuration, bool> markReportingDisclosureShown(Date now) const;

    bool operator==(const SettingsConfigStore&) const = default;
};

// The sentence every page opens with while the file cannot be read.
std::string unreadableConfigurationNote(const std::string& failure);

}  // namespace glim::app
