/*
 * Declares a settings page whose input controls live as long as the page, while the rows around
 * them are rebuilt by each render.
 */
#pragma once

#include "Tinyquarter/Settings/Form/SettingsPage.hpp"

class QCheckBox;
class QLineEdit;

namespace glim::app {

// "Reminders and holds": follow-up reminders and the going-in-circles thresholds, each checked
// before it is saved.
class RemindersPage : public SettingsPage {
    Q_OBJECT

public:
    explicit RemindersPage(QWidget* parent = nullptr);

    void render(const SettingsConfigStore::Reading& reading) override;

    // The references stay good across renders, since the same controls are reused.
    QCheckBox& enabledSwitch() const { return *enabled_; }
    QLineEdit& minutesField() const { return *minutes_; }
    QLineEdit& failedRunsField() const { return *failedRuns_; }
    QLineEdit& repeatedCallsField() const { return *repeatedCalls_; }
    QLineEdit& minutesWithoutFilesField() const { return *minutesWithoutFiles_; }

    // These take their input from the controls, not from arguments, and save nothing while the
    // page has no owner.
    void toggleReminders();
    void saveMinutes();
    void saveThresholds();

private:
    // Created in the constructor and never replaced.
    QCheckBox* enabled_;
    QLineEdit* minutes_;
    QLineEdit* failedRuns_;
    QLineEdit* repeatedCalls_;
    QLineEdit* minutesWithoutFiles_;
};

}  // namespace glim::app
