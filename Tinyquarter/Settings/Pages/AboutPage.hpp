#pragma once

#include "Tinyquarter/Settings/Form/SettingsPage.hpp"

#include <optional>
#include <string>

namespace glim::app {

// The version line: "1.4", "1.4 (212)", "build 212" or "development build".
std::string versionText(const std::optional<std::string>& version, const std::optional<std::string>& build);

// The product, its version and update state, a problem report, and who made it.
class AboutPage : public SettingsPage {
    Q_OBJECT

public:
    explicit AboutPage(QWidget* parent = nullptr);

    void render(const SettingsConfigStore::Reading& reading) override;
};

}  // namespace glim::app
