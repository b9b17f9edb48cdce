#pragma once

#include "GlimSystem/Core/Error.hpp"

namespace glim::codex {

// A failure of changing VS Code's Codex executable setting or of the launcher that serves it; the
// description is the sentence the Harnesses page shows.
class EditorSetupError : public Error {
public:
    using Error::Error;
};

}  // namespace glim::codex
