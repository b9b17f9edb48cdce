#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QRect>

namespace glim::app {

// Where the office window was left: its rectangle without the window manager's frame, in screen
// coordinates (y down), stored under "OfficeWindow" as "x y width height".
struct OfficeWindowPlace {
    QRect geometry;

    // None for a text of another form, such as what earlier builds stored there.
    static std::optional<OfficeWindowPlace> parse(const std::string& text);
    std::string text() const;
    // Whether its top edge, where the title bar hangs, lies on one of the screens' available
    // areas, so the window can be seen and taken there.
    bool onScreens(const std::vector<QRect>& areas) const;

    bool operator==(const OfficeWindowPlace&) const = default;
};

}  // namespace glim::app
