#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/QueueSeams/SessionCardView.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace glim::app {

class AgentIconRenderer;
class PixelBarView;
class SessionCardDotView;
class SessionRelationshipView;
class SessionSummaryView;
class StatePillView;
class TextLabel;

// One session as a compact card: the popover's teaser with its copy and passthrough buttons,
// the HUD's overview rows, or the inspector of facts. A card of the same shape is refreshed in
// place; anything else builds the card again.
class SessionCardWidget final : public QWidget, public SessionCardView {
public:
    SessionCardWidget(std::optional<std::string> placeholder, Style style, AgentIconRenderer* icons = nullptr,
                      QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void update(std::optional<SessionCard> card, const std::optional<std::string>& badge) override;

    void setActions(SessionCardActions actions) override;

    void setShowsFamily(bool shows) override;
    void setIconRenderer(AgentIconRenderer* icons);

    std::function<void()> onDidResize;

    Style style() const { return style_; }
    const std::optional<SessionCard>& card() const { return card_; }
    const std::vector<TextLabel*>& valueLabels() const { return valueLabels_; }
    StatePillView* statePill() const { return statePill_; }
    PixelBarView* meter() const { return meterBar_; }
    // How many times the card was built again; an in-place refresh does not count.
    int buildCount() const { return buildCount_; }

    // The rows a card of this style lists, in order.
    static std::vector<SessionCard::Row> shownRows(const SessionCard& card, Style style);
    static bool sameShape(const SessionCard& a, const SessionCard& b, Style style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void refreshMeterAndPill();
    QWidget* rowView(const SessionCard::Row& row);
    QWidget* copyButtons();

    Style style_;
    std::optional<std::string> placeholder_;
    AgentIconRenderer* icons_;
    QVBoxLayout* stack_;
    QWidget* identityLine_;
    TextLabel* nameLabel_;
    SessionCardDotView* accentDot_;
    StatePillView* statePill_;
    PixelBarView* meterBar_;
    SessionRelationshipView* relationships_;
    SessionSummaryView* summary_ = nullptr;
    std::vector<TextLabel*> valueLabels_;
    std::vector<QWidget*> built_;
    std::optional<std::string> badge_;
    std::optional<SessionCard> card_;
    SessionCardActions actions_;
    bool showsFamily_ = true;
    int buildCount_ = 0;
};

}  // namespace glim::app
