#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/RelativeDateTimeFormatter.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"

// What the upper half of the Harnesses page shows, as plain rows: every text, status dot, button and
// switch with its enabled state and the action it asks for. The page draws it; the tests read it.
namespace glim::app::integrationsContent {

enum class Dot { success, failure, warning, neutral };

struct StatusLine {
    std::string text;
    Dot dot = Dot::neutral;

    bool operator==(const StatusLine&) const = default;
};

struct Action {
    enum class Kind {
        setUpAll,
        setUpHarness,
        confirmOption,
        copyCommand,
        toggleAdapter,
        toggleOption,
        fix,
        toggleOptIn,
        chooseOptInScope,
        editOptInCustomTools,
        openSetupGuide
    };

    Kind kind = Kind::setUpAll;
    HarnessID harness{};
    // The command to copy, or the repair's identifier.
    std::string text{};

    bool operator==(const Action&) const = default;
};

struct Button {
    std::string title;
    bool enabled = true;
    Action action{};

    bool operator==(const Button&) const = default;
};

struct Toggle {
    bool on = false;
    bool enabled = true;
    Action action{};
    std::string accessibleName{};

    bool operator==(const Toggle&) const = default;
};

// The approval opt-in's scope pop-up: every scope's title, the chosen one selected.
struct Choice {
    std::vector<std::string> titles{};
    int selected = -1;
    Action action{};

    bool operator==(const Choice&) const = default;
};

// The opt-in's custom tools, saved when editing ends.
struct TextEntry {
    std::string text{};
    std::string placeholder{};
    Action action{};

    bool operator==(const TextEntry&) const = default;
};

struct Row {
    std::string title{};
    std::string subtitle{};
    // Drawn in place of the subtitle.
    std::optional<StatusLine> subtitleStatus{};
    // Trailing, in order: a monospaced text, a status, a command of 200 points, a button.
    std::optional<std::string> monospaced{};
    std::optional<StatusLine> status{};
    std::optional<std::string> command{};
    std::optional<Button> button{};
    // A harness's switch, trailing; an option's check box, leading.
    std::optional<Toggle> toggle{};
    std::optional<Choice> choice{};
    std::optional<TextEntry> entry{};
    // A wrapping note of the secondary colour alone in the row.
    bool isNote = false;
    int indent = 0;
    // The harness's head leads the row.
    std::optional<SettingsDiagnostics::AdapterFact> head{};

    bool operator==(const Row&) const = default;
};

struct Group {
    std::vector<Row> rows;

    bool operator==(const Group&) const = default;
};

// The last failure of a repair, kept with its harness.
struct FixError {
    HarnessID harness;
    std::string text;
    bool operator==(const FixError&) const = default;
};

// What the page knows besides the facts.
struct State {
    std::optional<SettingsDiagnostics::Facts> facts{};
    Configuration configuration{};
    bool toggledThisRender = false;
    std::optional<std::vector<hooks::IntegrationSetup::Outcome>> outcomes{};
    bool setupInProgress = false;
    std::map<HarnessID, std::string> optionErrors{};
    // Repair identifier → harness, while its work runs.
    std::map<std::string, HarnessID> fixing{};
    std::map<std::string, FixError> fixErrors{};
    // Harnesses whose approval opt-in switch was changed in this showing.
    std::set<HarnessID> approvalsToggled{};
    // The guided-setup row: none without a setup guide to open, else whether it resumes saved progress.
    std::optional<bool> setupGuidePending{};
    // The hook files' " · updated …" times are written relative to `now`.
    RelativeDateTimeFormatter relativeFormatter{};
    Date now{};
};

struct Content {
    std::vector<Group> groups;
    // Empty until the first facts.
    std::string footnote;
};

// `currentLaunch` stands in for the facts' launch until the first facts arrive.
Content build(const State& state, const hooks::RelayExecutable& currentLaunch);

// After a repair check: drops the failures of repairs no longer offered, except those of a harness
// whose check timed out, since its repairs are then not known.
void keepOfferedFixErrors(std::map<std::string, FixError>& fixErrors,
                          const SettingsDiagnostics::Facts& facts);

// The name of the harness in the facts, else its identifier.
std::string displayName(const std::optional<SettingsDiagnostics::Facts>& facts, const HarnessID& harness);

// The custom tools as typed, saved as the names alone joined by commas: " Bash, ,Write " is "Bash,Write".
std::string customToolsValue(const hooks::ApprovalOptIn& optIn, const std::string& typed);

// The confirmation's informative text; `relayPath` with home written "~".
std::string setUpConfirmationText(const std::optional<std::string>& name,
                                  const std::vector<SettingsDiagnostics::SetupTarget>& targets,
                                  const std::string& relayPath);

}  // namespace glim::app::integrationsContent
