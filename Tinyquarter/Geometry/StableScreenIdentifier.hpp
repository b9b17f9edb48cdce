#pragma once

#include <optional>
#include <string>

class QScreen;

namespace glim::app {

// What a screen tells about itself that outlives restarts and reconnections.
struct ScreenIdentity {
    std::string manufacturer;
    std::string model;
    std::string serialNumber;
    // The connector, such as "DP-1"; Xvfb's single screen is "screen".
    std::string name;

    static ScreenIdentity of(const QScreen& screen);
    bool operator==(const ScreenIdentity&) const = default;
};

// A name-based UUID text (upper case, five groups) in the project's namespace: from the EDID's
// manufacturer, model and serial, with the connector standing in for an empty serial; from the
// connector alone without EDID; none when nothing is known. The same display keeps its
// identifier across restarts, so placements stored under it find their screen again.
std::optional<std::string> stableIdentifier(const ScreenIdentity& identity);
std::optional<std::string> stableIdentifier(const QScreen& screen);

}  // namespace glim::app
