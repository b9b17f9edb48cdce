#pragma once

#include <string>
#include <string_view>

namespace glim::testing {

// The PATH a pinned harness CLI runs with in a test: the folder of the node the build chose for
// the harness tools (GLIM_HARNESS_NODE_DIR: the one scripts/setup installed beside them when this
// machine's own is older than they ask for, else the machine's), then `rest`. pi and Codex start
// through "#!/usr/bin/env node", and pi's adapter takes the node it finds on PATH first.
inline std::string harnessSearchPath(std::string_view rest = "/usr/local/bin:/usr/bin:/bin") {
    const std::string_view node = GLIM_HARNESS_NODE_DIR;
    if (node.empty()) return std::string(rest);
    return std::string(node) + ":" + std::string(rest);
}

}  // namespace glim::testing
