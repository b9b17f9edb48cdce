#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <vector>

#include <QWidget>

namespace glim::app {

// The frame around a waiting request: a rounded card washed in its tone.
class DecisionCardView : public QWidget {
public:
    explicit DecisionCardView(const Colour& tone, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Colour* tone_;
};

inline constexpr int decisionCardSpacing = 7;

// The views stacked `decisionCardSpacing` points apart inside an amber decision card, 10 points in
// from its edges.
DecisionCardView* decisionCard(const std::vector<QWidget*>& views);

}  // namespace glim::app
