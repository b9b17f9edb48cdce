#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/FirstRun/FirstRunRows.hpp"
#include "Tinyquarter/FirstRun/OfficeTour.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace glim::app::firstRun {

// What the first-run pages show: how the window was opened, what is known of the harnesses here,
// what the user chose and what setup did so far. The window keeps it and does the work; a page
// reads it and changes only what it shows open or picked.
struct State {
    Configuration configuration{};
    bool reportingOnly = false;
    // The sentence beside the reporting question; none once it was shown, or without a service.
    std::optional<std::string> disclosure{};
    std::string configurationDirectory{};

    SettingsDiagnostics::Facts facts{};
    std::set<HarnessID> checked{};
    std::set<HarnessID> expanded{};
    // The file "Show in File Manager" could not show; its path is given to copy.
    std::optional<std::string> unrevealed{};
    std::map<HarnessID, bool> optionChoices{};
    std::map<HarnessID, std::string> optionErrors{};
    std::map<HarnessID, std::vector<std::string>> notes{};
    Outcomes outcomes{};
    // Why the last save of the progress failed.
    std::optional<std::string> saveProblem{};
    // The trust guide's route the review page follows.
    std::size_t route = 0;
    bool rechecked = false;
    bool checking = false;
    bool writing = false;
    // Put off with "Set up later" or "Finish later": the finish page says where to resume.
    bool deferred = false;
    // The share switch: both kinds of reports, as the configuration had them until it is changed.
    bool reportingAllow = false;
    // The hot keys the last tour used; kept after it ends.
    std::optional<OfficeTourSetup> tourShortcuts{};

    std::vector<Row> rows() const;
    std::vector<Row> selected() const;
    // This launch's helper, when it can be vouched for.
    std::optional<sys::Url> relay() const;
    bool busy() const { return writing || checking; }
};

}  // namespace glim::app::firstRun
