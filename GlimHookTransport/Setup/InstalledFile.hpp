#pragma once

#include <optional>

#include "GlimSystem/Url/Url.hpp"

namespace glim::hooks {

// What an installer wrote: the file itself and, when a differing previous file was there, the
// backup that keeps it.
struct InstalledFile {
    std::optional<sys::Url> backup{};
    sys::Url file{};

    bool operator==(const InstalledFile&) const = default;
};

}  // namespace glim::hooks
