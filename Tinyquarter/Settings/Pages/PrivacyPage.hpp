#pragma once

#include "GlimReporting/Consent/ReportingConsentState.hpp"
#include "Tinyquarter/Settings/Form/SettingsPage.hpp"

#include <optional>

class QCheckBox;

namespace glim::app {

// Consent to the two anonymous reports. A switch shows what the file holds, and off while a
// switch-off could not be saved: reporting stays off until the program quits.
class PrivacyPage : public SettingsPage {
    Q_OBJECT

public:
    explicit PrivacyPage(QWidget* parent = nullptr);

    void render(const SettingsConfigStore::Reading& reading) override;
    void reportingToggled(bool crash);

    QCheckBox& usageSwitch() const { return *usage_; }
    QCheckBox& crashSwitch() const { return *crash_; }

private:
    QCheckBox* usage_;
    QCheckBox* crash_;
    // The consent handed on after the last switch, while it differs from the file's.
    std::optional<reporting::ReportingConsentState> inForce_;
};

}  // namespace glim::app
