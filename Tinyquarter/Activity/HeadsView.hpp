#pragma once

#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <optional>

#include <QWidget>

namespace glim::app {

// One to three overlapping 16-point heads of the same image, for runs that involve teammates.
class HeadsView : public QWidget {
public:
    static constexpr int most = 3;

    HeadsView(const std::optional<PixelImage>& head, int count, QWidget* parent = nullptr);

    int headCount() const { return count_; }

private:
    int count_;
};

}  // namespace glim::app
