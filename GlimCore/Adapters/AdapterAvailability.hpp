#pragma once

#include <string>

namespace glim {

// Whether a harness integration works now, with one line that says why.
struct AdapterAvailability {
    bool isAvailable = false;
    std::string detail{};

    static AdapterAvailability available(std::string detail) { return {true, std::move(detail)}; }
    static AdapterAvailability unavailable(std::string detail) { return {false, std::move(detail)}; }

    bool operator==(const AdapterAvailability&) const = default;
};

}  // namespace glim
