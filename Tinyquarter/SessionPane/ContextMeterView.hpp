#pragma once

#include "Tinyquarter/Widgets/PixelBar.hpp"

#include <string>

#include <QWidget>

namespace glim::app {

class TextLabel;

// How full a session's context window is: a "context" caption with the used and total
// tokens over a pixel bar of the share left, or the bar alone.
class ContextMeterView : public QWidget {
public:
    static constexpr pixelbar::Metrics defaultMetrics{.frame = 2, .fill = 8};

    explicit ContextMeterView(bool barOnly = false, pixelbar::Metrics metrics = defaultMetrics,
                              QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    // The share of the context window in use; 0 when it is not known.
    void setFraction(double fraction);
    void setSummary(const std::string& summary);
    // The share left, as drawn and read out.
    double shareLeft() const;
    int percentLeft() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool barOnly_;
    pixelbar::Metrics metrics_;
    double fraction_ = 0;
    TextLabel* caption_ = nullptr;
    TextLabel* value_ = nullptr;
};

}  // namespace glim::app
