#pragma once

#include "GlimScene/Layout/PropPlacement.hpp"
#include "GlimSystem/Core/Error.hpp"

#include <vector>

namespace glim::scene {

// Furniture stands where characters walk; the text names each prop and its anchor.
class OfficeLayoutError : public Error {
public:
    explicit OfficeLayoutError(std::vector<PropPlacement> blockingProps);

    const std::vector<PropPlacement>& blockingProps() const { return blockingProps_; }

private:
    std::vector<PropPlacement> blockingProps_;
};

}  // namespace glim::scene
