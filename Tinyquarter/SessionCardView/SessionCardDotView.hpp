#pragma once

#include <QColor>
#include <QWidget>

namespace glim::app {

// The session's accent dot before its name, 8 × 8, in the accent colour at the character's opacity.
class SessionCardDotView : public QWidget {
public:
    static constexpr int diameter = 8;

    explicit SessionCardDotView(QWidget* parent = nullptr);

    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    double alpha_ = 1.0;
};

}  // namespace glim::app
