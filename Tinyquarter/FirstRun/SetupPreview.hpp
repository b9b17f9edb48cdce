#pragma once

#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "Tinyquarter/FirstRun/FirstRunRows.hpp"

#include <optional>
#include <string>
#include <vector>

namespace glim::app::firstRun {

// One line of what setup will change: "Changes", "Backup", "Calls" or "Setup".
struct PreviewRow {
    std::string title;
    // A path, home written "~"; none for a note alone.
    std::optional<std::string> value;
    std::string note;

    bool operator==(const PreviewRow&) const = default;
};

// The choose page's note over the previews when a settings file is already there.
inline constexpr const char* backupNote =
    "Glimagents backs up your settings and adds its hooks beside the ones already there.";

// What setup writes for `row`, where the old content goes and what the hooks call, named as the
// installers name them. `backupsFolder` is the state folder's "backups"; `relay` this launch's
// helper when it has one. Without a home folder, one row that says so, as the install then does.
std::vector<PreviewRow> changesPreview(const Row& row, const std::string& backupsFolder,
                                       const std::optional<sys::Url>& relay);

// "backup <path>", or "wrote <path> · new file, no backup needed".
std::string outcomeSummary(const hooks::IntegrationSetup::Outcome& outcome);

}  // namespace glim::app::firstRun
