#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/QueueSeams/SessionActivityView.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

class QVBoxLayout;

namespace glim::app {

class Colour;
class LogStackView;

// What a session did lately, under its card: the popover's list of activity rows, or the HUD's
// last words in a dialogue box over the compact log. It keeps opened rows while it shows the
// same session.
class SessionActivityWidget final : public QWidget, public SessionActivityView {
public:
    enum class Presentation { inspector, hud };

    explicit SessionActivityWidget(Presentation presentation, QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void setHeadImage(const std::optional<PixelImage>& head) override { headImage_ = head; }
    void setAgent(const Agent* agent) override;
    void update(const std::optional<SessionCard>& card) override;

    std::function<void()> onDidResize;
    // The time rows are measured against; the desktop clock when unset.
    std::function<Date()> now;

    Presentation presentation() const { return presentation_; }
    const std::set<std::int64_t>& expandedActivity() const { return expanded_; }
    const SessionLog::Reading& overviewReading() const { return reading_; }
    LogStackView* overviewRows() const { return overviewRows_; }
    // Clicks the row of an entry of the inspector's list, as the user would.
    void toggleActivity(std::int64_t id);

private:
    std::vector<QWidget*> inspectorViews(const SessionCard& card);
    std::vector<QWidget*> hudViews(const SessionCard& card);
    QWidget* header(const std::string& title, const Colour& colour, bool live);
    Date currentTime() const;

    Presentation presentation_;
    QVBoxLayout* stack_;
    std::set<std::int64_t> expanded_;
    std::optional<std::string> activeSessionKey_;
    std::vector<SessionCard::Activity> currentEntries_;
    std::optional<PixelImage> headImage_;
    std::optional<SessionLog> log_;
    LogStackView* overviewRows_;
    SessionLog::Reading reading_;
    std::optional<SessionCard> displayedCard_;
};

}  // namespace glim::app
