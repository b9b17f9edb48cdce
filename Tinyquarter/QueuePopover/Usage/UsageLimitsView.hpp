#pragma once

#include "GlimCore/Usage/HarnessStatus.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <string>
#include <utility>
#include <vector>

#include <QWidget>

namespace glim::app {

class TextLabel;

// Each harness's usage block: its name and the age of the reading, then one line per limit
// with its bar, the share left and when it resets. The popover lists it in its usage section,
// the HUD in the usage detail of its rail.
class UsageLimitsView : public QWidget {
public:
    enum class Presentation { popover, hud };

    explicit UsageLimitsView(Presentation presentation, QWidget* parent = nullptr);

    // Replaces every block; `harnesses` are the ones that report usage limits.
    void setHarnesses(const std::vector<HarnessStatus>& harnesses, Date now);
    // The once-a-second tick: ages and countdowns move without a new snapshot.
    void refreshTimes(Date now);

    const std::vector<std::string>& summaries() const { return summaries_; }
    bool isEmpty() const { return summaries_.empty(); }

private:
    QWidget* makeBlock(const HarnessStatus& status, Date now);

    Presentation presentation_;
    std::vector<std::string> summaries_;
    std::vector<std::pair<TextLabel*, Date>> ageLabels_;
    std::vector<std::pair<TextLabel*, Date>> resetLabels_;
};

}  // namespace glim::app
