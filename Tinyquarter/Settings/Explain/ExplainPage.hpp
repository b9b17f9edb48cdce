#pragma once

#include "Tinyquarter/Settings/Form/SettingsPage.hpp"

#include <optional>
#include <string>
#include <vector>

#include <QPixmap>

class QComboBox;
class QPushButton;

namespace glim::app {

struct SettingsContext;

// "Explain": per harness, which harness's provider explains its scripts. The first item of each
// pop-up is the harness's own provider; choosing it, or "Use default", removes the override.
class ExplainPage : public SettingsPage {
    Q_OBJECT

public:
    static constexpr const char* unavailableSuffix = " \u2014 unavailable";

    struct HarnessRow {
        std::string harness;
        QComboBox* popUp;
        // Only while an override is stored.
        QPushButton* useDefault;
        std::string subtitle;
    };

    explicit ExplainPage(QWidget* parent = nullptr);

    void render(const SettingsConfigStore::Reading& reading) override;

    const std::vector<HarnessRow>& rows() const { return rows_; }

    void providerChanged(std::size_t row);
    void resetProvider(std::size_t row);

    // The 20 × 16 picture beside a provider: the head of the harness's character (the neutral one
    // for a harness nobody lists) in its 16-point square, grey when the provider is unavailable.
    static std::optional<QPixmap> providerIcon(const std::string& harness, const SettingsContext& context,
                                               bool available);

private:
    std::vector<HarnessRow> rows_;
};

}  // namespace glim::app
