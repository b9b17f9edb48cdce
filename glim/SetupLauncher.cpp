/*
 * Finds the running executable through `/proc/self/exe` and replaces the process with `glim-setup`
 * from the same directory, so `PATH` plays no part in the choice.
 */
#include "glim/SetupLauncher.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"

namespace glim::tool {

int runSetupCommand(const std::string& command, const std::vector<std::string>& arguments) {
    const std::optional<std::string> self = sys::readlinkIfAny("/proc/self/exe");
    if (!self || self->empty()) {
        std::cerr << "glim: cannot find this program's own location: " << std::strerror(errno) << '\n';
        return 1;
    }
    const std::string program = sys::parentDirectory(*self) + "/glim-setup";
    std::vector<std::string> words{"glim-setup", command};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Points into the strings of `words`, so that list must not change from here on. `execv` needs
    // the closing null pointer.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when `execv` failed, since success does not return.
    std::cerr << "glim: cannot run " << program << ": " << std::strerror(errno)
              << "; reinstall Glimagents so that glim-setup lies beside glim.\n";
    return 1;
}

}  // namespace glim::tool
