#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimSystem/Text/ListFormatter.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/Settings/Form/SettingsPage.hpp"
#include "Tinyquarter/Settings/Harnesses/IntegrationsContent.hpp"
#include "Tinyquarter/Settings/Harnesses/SteppedNumberField.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

namespace glim::app {

// "Harnesses": how this launch is wired to each harness, live, with set-up, the harness switches,
// optional integrations and repairs. The slow work runs on workers; every result is checked against
// the page's generation, so a superseded refresh applies nothing.
class HarnessesPage : public SettingsPage {
    Q_OBJECT

public:
    // The blocking work behind the page, replaceable by tests.
    struct Diagnostics {
        std::function<SettingsDiagnostics::Facts(const Configuration&, std::stop_token)> gather;
        std::function<SettingsDiagnostics::RepairFacts(const Configuration&, std::stop_token)>
            diagnoseRepairs;
        std::function<std::vector<SettingsDiagnostics::SetupTarget>(const Configuration&,
                                                                    std::optional<HarnessID>)>
            setupTargets;
        std::function<std::vector<hooks::IntegrationSetup::Outcome>(
            const Configuration&, const sys::Url& relay, std::optional<HarnessID>)>
            install;

        // The built-in harnesses, audited against `launch`.
        static Diagnostics standard(hooks::RelayExecutable launch);
    };

    HarnessesPage(Diagnostics diagnostics, hooks::RelayExecutable currentLaunch, QWidget* parent = nullptr);

    void render(const SettingsConfigStore::Reading& reading) override;

    // Gathers the facts again, then checks the repairs; the latest call wins.
    void refreshDiagnostics();
    // Whether the latest refresh is still gathering or checking repairs.
    bool refreshing() const { return finishedGeneration_ != generation_; }
    // The popover's "set up": at once when the facts are there, else when they arrive.
    void requestSetUp(const HarnessID& harness, const std::string& name);
    // Forgets the errors and marks of the last showing.
    void clearTransientState();

    const integrationsContent::State& state() const { return state_; }
    const integrationsContent::Content& content() const { return content_; }
    SteppedNumberField& dwellField() const { return *dwell_; }
    SteppedNumberField& knockField() const { return *knock_; }
    SteppedNumberField& stallField() const { return *stall_; }

    // The control drawn for `action` in the last render; null when none.
    QWidget* control(const integrationsContent::Action& action) const;

    // Every set of facts gathered here, for the integration watch.
    std::function<void(const SettingsDiagnostics::Facts&)> onIntegrationFacts;
    // The sidebar's repair notice: "Claude Code and Codex need repair", or empty.
    std::function<void(const std::string&)> onRepairNotice;

private:
    void draw();
    // The harness's head from the context's icon renderer; none without one.
    std::optional<PixelImage> headImage(const SpriteVariantID& variant) const;
    void drawTimes();
    void perform(const integrationsContent::Action& action, bool on);
    // The opt-in of the harness in the facts on show; none without one.
    std::optional<hooks::ApprovalOptIn> approvalOptIn(const HarnessID& harness) const;
    void saveOptIn(const HarnessID& harness, const std::string& key, const std::string& value);
    void setUp(std::optional<HarnessID> harness);
    void confirmOption(const HarnessID& harness);

    MainTask runRefresh(Configuration configuration, int generation);
    MainTask runSetUpConfirmation(Configuration configuration, std::optional<HarnessID> harness);
    MainTask runSetUp(Configuration configuration, std::optional<HarnessID> harness, sys::Url relay,
                      std::map<HarnessID, hooks::IntegrationOption> options,
                      std::map<HarnessID, bool> choices);
    MainTask runOptionChange(HarnessID harness, hooks::IntegrationOption::Operation operation, bool on);
    MainTask runFix(hooks::IntegrationRepair repair, HarnessID harness);

    // Which harnesses a configuration switches on and off.
    struct HarnessSwitches {
        std::vector<std::string> enabled;
        std::vector<std::string> disabled;
        static HarnessSwitches of(const Configuration& configuration) {
            return {configuration.enabledAdapters, configuration.disabledAdapters};
        }
        bool operator==(const HarnessSwitches&) const = default;
    };

    Diagnostics diagnostics_;
    hooks::RelayExecutable currentLaunch_;
    // The switches of the configuration the latest gathering was started with; none before one.
    std::optional<HarnessSwitches> refreshedSwitches_;
    integrationsContent::State state_{};
    integrationsContent::Content content_{};
    std::optional<std::pair<HarnessID, std::string>> pendingSetUp_{};
    bool sheetShown_ = false;
    int generation_ = 0;
    int finishedGeneration_ = 0;
    std::vector<std::pair<integrationsContent::Action, QWidget*>> controls_;
    // Where the keyboard was before a redraw: the action of its control, and its place among the
    // page's stops.
    struct KeyboardPlace {
        integrationsContent::Action action;
        std::size_t stop = 0;
    };
    void giveKeyboardBack(const KeyboardPlace& place);
    std::optional<KeyboardPlace> heldKeyboard_{};
    std::optional<std::string> readFailure_{};
    sys::ListFormatter repairNoticeList_;
    // Kept across rebuilds, so a rebuild from a commit never deletes the field that committed.
    SteppedNumberField* dwell_;
    SteppedNumberField* knock_;
    SteppedNumberField* stall_;
};

}  // namespace glim::app
