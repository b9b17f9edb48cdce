#pragma once

#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <optional>
#include <string>

#include <QColor>
#include <QWidget>

namespace glim::app {

// A harness's head: its character's pixel art in a 32-point ring of its accent colour; the ring
// alone without an image.
class HarnessHeadView : public QWidget {
public:
    HarnessHeadView(std::optional<PixelImage> image, const std::optional<std::string>& accentHex,
                    const std::string& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PixelImage> image_;
    std::optional<QColor> ring_;
};

}  // namespace glim::app
