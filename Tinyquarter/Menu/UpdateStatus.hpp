#pragma once

#include "GlimSystem/Time/Date.hpp"

#include <string>
#include <variant>

namespace glim::app {

// Where self-updating stands. Linux builds have no updater, so a running shell only ever holds
// `unavailable` (or `starting` before start-up made the controller); the other cases are the
// states an updater reports and keep their menu and settings texts.
struct UpdateStatus {
    struct Unavailable {
        std::string reason;  // a lower-case phrase
        bool operator==(const Unavailable&) const = default;
    };
    struct UpToDate {
        Date checkedAt;
        bool operator==(const UpToDate&) const = default;
    };
    struct Available {
        std::string version;
        bool operator==(const Available&) const = default;
    };
    struct Downloading {
        std::string version;
        bool operator==(const Downloading&) const = default;
    };
    struct Extracting {
        std::string version;
        bool operator==(const Extracting&) const = default;
    };
    struct ReadyToInstall {
        std::string version;
        bool operator==(const ReadyToInstall&) const = default;
    };
    struct Installing {
        std::string version;
        bool operator==(const Installing&) const = default;
    };
    struct Failed {
        std::string message;  // a full sentence
        bool operator==(const Failed&) const = default;
    };
    struct Starting {
        bool operator==(const Starting&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };

    std::variant<Unavailable, UpToDate, Available, Downloading, Extracting, ReadyToInstall, Installing,
                 Failed, Starting, Idle, Checking>
        value;

    struct MenuItem {
        std::string title;
        bool enabled = false;
        bool operator==(const MenuItem&) const = default;
    };

    MenuItem menuItem() const;
    // The settings window's line; dates in the user's locale, short forms.
    std::string settingsText() const;

    bool operator==(const UpdateStatus&) const = default;
};

// Why this launch cannot update itself, by how it was launched.
enum class UpdateLaunch { localEdition, developmentBuild, installedBuild };
std::string updateUnavailableReason(UpdateLaunch launch);
// This process's launch.
UpdateLaunch currentUpdateLaunch();

}  // namespace glim::app
