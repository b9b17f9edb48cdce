#pragma once

#include "GlimDesktop/HotKeys/HotkeySpec.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "Tinyquarter/Keys/Shortcut.hpp"
#include "Tinyquarter/Settings/Form/SettingsPage.hpp"
#include "Tinyquarter/SettingsStore/IslandPreferences.hpp"

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace glim::app {

class HotkeyRecorderField;
class SegmentedControl;
class SettingsAlertPreview;
class SettingsLayoutPreview;
class TextLabel;

// "General": how the office is laid out and opens, how characters move and sound, which agent
// alerts appear, interrupted sessions' recovery and the two global hot keys. Nothing is edited
// here: the file through the window's writers, everything else through the context.
class GeneralPage : public SettingsPage {
    Q_OBJECT

public:
    // Whether a combination is free for this program to grab.
    using Probe = std::function<bool(const desktop::HotkeySpec&)>;

    explicit GeneralPage(QWidget* parent = nullptr);

    // Grabs the combination and lets it go at once; free without an X server, where nothing
    // grabs at all.
    static bool probeWithGrab(const desktop::HotkeySpec& spec);

    void render(const SettingsConfigStore::Reading& reading) override;
    // Layout, jump and arrival as the running office reports them now.
    void syncState();

    Probe probe = probeWithGrab;
    // Where the alert preview takes its animation timer.
    desktop::UiTimers* previewTimers = &desktop::UiTimers::system();
    // After the app icon changed.
    std::function<void()> onAppIconChanged;

    void layoutChanged();
    void jumpToggled();
    void arrivalToggled();
    // `replay` when the animation or presentation choice changed.
    void islandChanged(bool replay);
    void recoveryToggled(bool keepAwake);
    void commitHotkey(Shortcut which, const std::string& text);
    void recordingChanged(bool recording);

    QComboBox& layoutPicker() const { return *layoutPicker_; }
    QCheckBox& jumpSwitch() const { return *jumpSwitch_; }
    QCheckBox& arrivalSwitch() const { return *arrivalSwitch_; }
    QComboBox& islandMode() const { return *islandMode_; }
    SegmentedControl& presentation() const { return *presentation_; }
    SegmentedControl& islandAnimation() const { return *islandAnimation_; }
    TextLabel& presentationHelp() const { return *presentationHelp_; }
    QCheckBox& islandEvent(std::size_t index) const { return *islandEvents_.at(index); }
    QCheckBox& recoverySwitch() const { return *recoverySwitch_; }
    QCheckBox& recoveryKeepAwakeSwitch() const { return *recoveryKeepAwakeSwitch_; }
    HotkeyRecorderField& hotkeyField() const { return *hotkeyField_; }
    HotkeyRecorderField& officeHotkeyField() const { return *officeHotkeyField_; }
    // The labels the last render made; null before it.
    TextLabel* layoutSubtitle() const { return layoutSubtitle_; }
    TextLabel* officeHotkeySubtitle() const { return officeHotkeySubtitle_; }
    TextLabel* hudHotkeySubtitle() const { return hudHotkeySubtitle_; }
    TextLabel* jumpSubtitle() const { return jumpSubtitle_; }
    TextLabel* arrivalSubtitle() const { return arrivalSubtitle_; }
    TextLabel* glimSubtitle() const { return glimSubtitle_; }
    SettingsLayoutPreview* layoutPreview() const { return layoutPreview_; }
    SettingsAlertPreview* alertPreview() const { return alertPreview_; }
    bool showsAlerts() const { return showsAlerts_; }
    bool showsAppIcons() const { return showsAppIcons_; }

private:
    void keepControls();
    QWidget* alertSection(const IslandPreferences& preferences);
    void updateIslandControls(const IslandPreferences& preferences, bool replay);
    void showHotkeyRefusal(Shortcut which, const std::string& message);

    Configuration configuration_;
    QComboBox* layoutPicker_;
    QCheckBox* jumpSwitch_;
    QCheckBox* arrivalSwitch_;
    QComboBox* islandMode_;
    SegmentedControl* presentation_;
    TextLabel* animationLabel_;
    SegmentedControl* islandAnimation_;
    TextLabel* presentationHelp_;
    std::array<QCheckBox*, 5> islandEvents_;
    QCheckBox* recoverySwitch_;
    QCheckBox* recoveryKeepAwakeSwitch_;
    HotkeyRecorderField* hotkeyField_;
    HotkeyRecorderField* officeHotkeyField_;
    TextLabel* layoutSubtitle_ = nullptr;
    TextLabel* officeHotkeySubtitle_ = nullptr;
    TextLabel* hudHotkeySubtitle_ = nullptr;
    TextLabel* jumpSubtitle_ = nullptr;
    TextLabel* arrivalSubtitle_ = nullptr;
    TextLabel* glimSubtitle_ = nullptr;
    SettingsLayoutPreview* layoutPreview_ = nullptr;
    SettingsAlertPreview* alertPreview_ = nullptr;
    bool showsAlerts_ = false;
    bool showsAppIcons_ = false;
};

}  // namespace glim::app
