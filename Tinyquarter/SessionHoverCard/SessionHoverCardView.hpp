#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "Tinyquarter/Office/OfficeHoverCard.hpp"
#include "Tinyquarter/Office/WatchSessionSource.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionHoverCard/HoverCardOutline.hpp"

#include <functional>
#include <optional>

#include <QWidget>

namespace glim::app {

class ContextMeterView;
class SessionCardDotView;
class TextLabel;

// The small dark card over the office while the pointer rests on a character: its name and
// accent dot, its state, harness, model and repository, its subagents, its Watch and its
// context; over the owner a one-line "You" with the status dot. Always dark.
class SessionHoverCardView final : public QWidget, public OfficeHoverCard {
public:
    explicit SessionHoverCardView(QWidget* parent = nullptr);

    // What a Watch says of a session; none hides the Watch line.
    std::function<std::optional<WatchSessionInfo>(const SessionID&)> watchInfo;

    void showCard(const OfficeCard& card) override;
    void showCard(const SessionCard& card, const std::optional<WatchSessionInfo>& watch);
    void showOwner(OwnerStatus status) override;
    void clear() override;
    double idealWidth() const override;
    double fittingHeight(double width) const override;
    void setPointerX(double x) override;
    QWidget& widget() override { return *this; }

    PointerEdge pointerEdge() const { return pointerEdge_; }
    void setPointerEdge(PointerEdge edge) override;
    double pointerX() const { return pointerX_; }
    QPainterPath outline() const;
    const std::optional<SessionCard>& card() const { return card_; }
    bool isOwner() const { return isOwner_; }
    // Below the subtitle: the Watch line, the meter and the context line.
    int watchTop() const { return watchTop_; }
    int contextTop() const { return contextTop_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();
    bool harnessShown() const;
    // The harness line's height with its gap above, at a card width; 0 when it is not shown.
    int harnessLineHeight(int width) const;

    PointerEdge pointerEdge_ = PointerEdge::bottom;
    double pointerX_ = 24;
    SessionCardDotView* accentDot_;
    TextLabel* nameLabel_;
    TextLabel* statePill_;
    TextLabel* stateDetail_;
    TextLabel* harnessLabel_;
    TextLabel* relationshipLabel_;
    TextLabel* watchLabel_;
    ContextMeterView* contextMeter_;
    TextLabel* contextCaption_;
    TextLabel* contextValue_;
    bool contextLineShown_ = false;
    int watchTop_ = 3;
    int contextTop_ = 6;
    std::optional<SessionCard> card_;
    bool isOwner_ = false;
};

}  // namespace glim::app
