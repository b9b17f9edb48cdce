#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// `glim supervise`, the helper tool's requests to the running application's Watch:
//   status
//   assign <harness>:<native> --watcher <harness> [--allow-pair] [--yes]
//   stop <harness>:<native>
// `assign` shows the offer and, unless --yes, asks on the terminal before assigning that same
// offer. Failures print "glim: " and the sentence and give 1; wrong arguments give 2.
namespace glim::adapters::SuperviseCommand {

struct Terminal {
    std::istream& in;
    bool isInteractive = false;
};

// `arguments` are those after "supervise"; `stateDirectory` is the configured profile's.
int run(const std::vector<std::string>& arguments, const std::string& stateDirectory, Terminal terminal,
        std::ostream& out, std::ostream& err);

}  // namespace glim::adapters::SuperviseCommand
