#pragma once

#include <functional>
#include <string>

#include "GlimSystem/Core/Error.hpp"

namespace glim::testing {

// The sentence the action fails with, or "no failure" when it returns.
inline std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.description();
    }
    return "no failure";
}

}  // namespace glim::testing
