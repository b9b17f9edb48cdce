#pragma once

#include <string>

#include "GlimCore/Model/PendingRequest.hpp"

namespace glim::app {

// Where a request the application cannot answer is answered: the surface it waits in, else its
// terminal.
std::string answerPlace(const PendingRequest& request);

// What a request answered in its harness's own prompt waits for before it ends, in its place:
// "its terminal, waiting for its record".
std::string awaitedRecordText(const PendingRequest& request);

}  // namespace glim::app
