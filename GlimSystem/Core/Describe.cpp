/*
 * Turns a captured exception into text by rethrowing it and catching it by type; the shorter
 * overload delegates to the longer one.
 */
#include "GlimSystem/Core/Describe.hpp"

namespace glim::sys {

std::string describe(const std::exception_ptr& failure, std::string_view unknown) {
    return describe(failure, unknown,
                    [](const std::exception& thrown) { return std::string(thrown.what()); });
}

std::string describe(const std::exception_ptr& failure, std::string_view unknown,
                     const std::function<std::string(const std::exception&)>& text) {
    try {
        // Rethrowing a null pointer is undefined, so an empty failure falls through to `unknown`.
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& thrown) {
        return text(thrown);
    } catch (...) {
    }
    return std::string(unknown);
}

}  // namespace glim::sys
