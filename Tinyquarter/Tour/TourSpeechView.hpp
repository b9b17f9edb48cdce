#pragma once

#include "Tinyquarter/Tour/OfficeTourStep.hpp"
#include "Tinyquarter/Tour/SpeechPlacement.hpp"

#include <functional>

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QLabel;

namespace glim::app {

class PaneButton;

// The guide's speech bubble for one line: a rounded box with a tail pointing at the guide, the
// title and text, the action button, the progress marks, "Skip" and "Show me". Always light,
// whatever the desktop's colours. Built for one line and thrown away.
class TourSpeechView final : public QWidget {
public:
    TourSpeechView(const OfficeTourLine& line, SpeechTail tail, std::function<void()> onShowMe,
                   std::function<void()> onSkip, double tip, QWidget* parent = nullptr);

    // The box, y-up inside the view.
    QRectF box() const { return box_; }
    SpeechTail tail() const { return tail_; }
    double tip() const { return tip_; }
    void setTip(double tip);
    // The tail's stroke, in the view's own (y-down) coordinates.
    QPainterPath tailOutline() const;

    PaneButton* actionButton() const { return action_; }
    PaneButton* skipButton() const { return skip_; }
    PaneButton* showMeButton() const { return showMe_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // From the y-up layout to the widget's y-down pixels.
    double down(double y) const { return height() - y; }

    QRectF box_;
    SpeechTail tail_;
    double tip_;
    PaneButton* action_ = nullptr;
    PaneButton* skip_ = nullptr;
    PaneButton* showMe_ = nullptr;
};

}  // namespace glim::app
