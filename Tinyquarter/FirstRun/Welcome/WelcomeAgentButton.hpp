#pragma once

#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <optional>
#include <string>

#include <QAbstractButton>

namespace glim::app {

// A harness to include in setup: a rounded card with its portrait, name, a one-line subtitle and a
// check box; clicking it, or Space or Return once Tab reached it, flips whether it is chosen.
class WelcomeAgentButton : public QAbstractButton {
public:
    WelcomeAgentButton(const std::string& title, const std::string& subtitle,
                       std::optional<PixelImage> portrait, bool chosen, QWidget* parent = nullptr);

    const std::string& subtitle() const { return subtitle_; }
    bool hasPortrait() const { return portrait_.has_value(); }
    QSize sizeHint() const override { return {224, 58}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string title_;
    std::string subtitle_;
    std::optional<PixelImage> portrait_;
};

}  // namespace glim::app
