#pragma once

namespace glim::desktop {

// What the desktop asks of every view: dark or light colours and the accessibility options.
struct AppearanceOptions {
    bool dark = false;
    bool reduceMotion = false;
    bool increaseContrast = false;
    // No Linux desktop offers this setting; kept so views can ask one question on every platform.
    bool reduceTransparency = false;

    bool operator==(const AppearanceOptions&) const = default;
};

}  // namespace glim::desktop
