#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "Tinyquarter/Office/OfficeCard.hpp"
#include "Tinyquarter/Office/PointerEdge.hpp"

class QWidget;

namespace glim::app {

// The card that stands above what the pointer rests on in the office, its pointer at the bottom
// edge, or below it, pointer on top, where the screen leaves no room above. GUI thread only.
class OfficeHoverCard {
public:
    virtual ~OfficeHoverCard() = default;

    virtual void showCard(const OfficeCard& card) = 0;
    virtual void showOwner(OwnerStatus status) = 0;
    virtual void clear() = 0;
    virtual double idealWidth() const = 0;
    virtual double fittingHeight(double width) const = 0;
    // From the card's left edge.
    virtual void setPointerX(double x) = 0;
    virtual void setPointerEdge(PointerEdge edge) = 0;
    virtual QWidget& widget() = 0;
};

}  // namespace glim::app
