#pragma once

#include <exception>
#include <string>

namespace glim::app {

// What a failed reading shows: a time limit named in seconds, and the sentences of errors that
// say what to fix (the harness cannot explain, its executable is missing) as they stand; any
// other failure is the generic sentence. `providerName` is the provider's name, not its model.
std::string explainFailureMessage(const std::exception_ptr& error, const std::string& providerName);

}  // namespace glim::app
