#pragma once

#include "GlimSystem/Core/Error.hpp"

namespace glim::claude {

// Why the quota recovery cannot go on with a session or an operation; the description is the
// sentence shown to the owner, and in a job's detail, as it is.
class RecoveryFailure : public Error {
public:
    using Error::Error;
};

}  // namespace glim::claude
