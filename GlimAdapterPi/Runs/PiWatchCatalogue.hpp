#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::pi {

// What watch.mjs prints in describe mode: the models a tool-free letter run can reach, pi's current
// model when it is among them, and the requested model with its endpoint.
struct PiWatchCatalogue {
    struct Selection {
        std::string name{};
        std::string endpoint{};

        bool operator==(const Selection&) const = default;
    };

    static constexpr std::string_view unreadableText =
        "Pi could not read the Watch model catalogue from this profile.";
    static constexpr std::string_view noModelsText =
        "Pi has no available Watch models in this profile. Check the pi login and model scope. Watch runs "
        "without user extensions.";

    std::vector<std::string> models{};
    std::optional<std::string> defaultModel{};
    std::optional<Selection> selected{};

    // Throws DecodingError unless `models` is an array of strings, `defaultModel` a string, null
    // or absent, and `selected` an object with string `name` and `endpoint`, null or absent.
    static PiWatchCatalogue decode(std::string_view text);

    bool operator==(const PiWatchCatalogue&) const = default;
};

}  // namespace glim::pi
