#include "Tinyquarter/Activity/HeadsView.hpp"

#include "Tinyquarter/AgentIcon/PixelImageView.hpp"

#include <algorithm>

namespace glim::app {

HeadsView::HeadsView(const std::optional<PixelImage>& head, int count, QWidget* parent)
    : QWidget(parent), count_(std::clamp(count, 1, most)) {
    setFixedSize((count_ - 1) * 11 + 16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Later heads lie over earlier ones, each overlapping the one before by 5 points.
    for (int i = 0; i < count_; ++i) {
        auto* view = new PixelImageView(this);
        view->setImage(head);
        view->setGeometry(i * 11, 0, 16, 16);
    }
}

}  // namespace glim::app
