#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace glim::pi {

// A pi model as pi keys it: the provider, "/", and the id. Watch destinations and the owner's
// letter-model choice are stored by that name.
struct PiModel {
    std::string provider{};
    std::string id{};

    std::string name() const { return provider + "/" + id; }

    // Split at the first "/" (a router's "vendor/model" stays the id); nothing unless both pieces
    // are non-empty and the name holds no control or format character.
    static std::optional<PiModel> named(std::string_view name);

    // The "defaultProvider" and "defaultModel" of pi's settings.json in the agent folder, both
    // non-empty strings, read anew on every call; nothing when the file or either key is unusable.
    static std::optional<PiModel> configured(const std::map<std::string, std::string>& environment);

    bool operator==(const PiModel&) const = default;
};

}  // namespace glim::pi
