#pragma once

#include <string>
#include <vector>

namespace glim::tool {

// Replaces this process with the setup program beside it (`glim-setup`), passing the command
// and its arguments; returns only when that program cannot be run, with the exit status to use.
int runSetupCommand(const std::string& command, const std::vector<std::string>& arguments);

}  // namespace glim::tool
