#include "glim/SetupLauncher.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "GlimSystem/Files/Paths.hpp"

namespace glim::tool {

int runSetupCommand(const std::string& command, const std::vector<std::string>& arguments) {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::cerr << "glim: cannot find this program's own location: " << std::strerror(errno) << '\n';
        return 1;
    }
    const std::string program =
        sys::parentDirectory(std::string(self, static_cast<std::size_t>(length))) + "/glim-setup";
    std::vector<std::string> words{"glim-setup", command};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    std::cerr << "glim: cannot run " << program << ": " << std::strerror(errno)
              << "; reinstall Glimagents so that glim-setup lies beside glim.\n";
    return 1;
}

}  // namespace glim::tool
