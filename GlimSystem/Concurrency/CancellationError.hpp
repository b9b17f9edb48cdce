#pragma once

#include "GlimSystem/Core/Error.hpp"

namespace glim {

// Blocking work gave up because its caller asked it to stop. It is not a failure to show or record:
// whoever cancelled already knows, so it passes through every layer unwrapped.
class CancellationError : public Error {
public:
    CancellationError() : Error("The operation was cancelled.") {}
};

}  // namespace glim
