#pragma once

#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {

// One attached screen as the bar's placement needs it, in Qt's global coordinates.
struct ScreenFrame {
    std::optional<std::string> identifier;
    QRect geometry;
    // The screen minus panels and docks.
    QRect available;

    bool operator==(const ScreenFrame&) const = default;
};

// The attached screens, the primary first; empty without screens.
using ScreenList = std::function<std::vector<ScreenFrame>()>;
std::vector<ScreenFrame> attachedScreens();

// The screen whose identifier is `pinned`, else the primary; none without screens.
std::optional<ScreenFrame> targetScreen(const std::optional<std::string>& pinned,
                                        const std::vector<ScreenFrame>& screens);

// The screen holding `point`, else the primary; none without screens.
std::optional<ScreenFrame> screenAt(QPoint point, const std::vector<ScreenFrame>& screens);

}  // namespace glim::app
