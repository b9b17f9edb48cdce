#pragma once

#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <optional>

#include <QWidget>

namespace glim::app {

// Shows a pixel image stretched over the whole view, never smoothed.
class PixelImageView : public QWidget {
public:
    explicit PixelImageView(QWidget* parent = nullptr);

    const std::optional<PixelImage>& image() const { return image_; }
    void setImage(std::optional<PixelImage> image);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PixelImage> image_;
    double opacity_ = 1.0;
};

// The watcher's badge over a character; clicks and the pointer pass through to what lies below.
class WatchBadgeImageView : public PixelImageView {
public:
    explicit WatchBadgeImageView(QWidget* parent = nullptr);
};

}  // namespace glim::app
