/*
 * Turns the props that block a walk lane into one error, which carries both a readable text and
 * the list itself.
 */
#include "GlimScene/Layout/OfficeLayoutError.hpp"

#include "GlimSystem/Text/DecimalText.hpp"

#include <string>
#include <utility>

namespace glim::scene {

namespace {

std::string describe(const std::vector<PropPlacement>& props) {
    std::string text = "furniture blocks a walk lane:";
    const char* separator = " ";
    for (const auto& prop : props) {
        text += separator + prop.prop + " at (" + sys::decimalText(prop.anchor.x) + ", " +
                sys::decimalText(prop.anchor.y) + ")";
        separator = ", ";
    }
    return text;
}

}  // namespace

// The base is initialised before the member, so describe reads the list before the move takes it.
OfficeLayoutError::OfficeLayoutError(std::vector<PropPlacement> blockingProps)
    : Error(describe(blockingProps)), blockingProps_(std::move(blockingProps)) {}

}  // namespace glim::scene
