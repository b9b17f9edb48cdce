#pragma once

#include <string>

namespace glim::hooks {

// One generated file of a plugin directory.
struct PluginFile {
    std::string path{};       // relative to the plugin directory; subdirectories separated by "/"
    std::string contents{};   // written as it is (UTF-8)
    bool executable = false;  // mode 0755 when set, else 0644

    bool operator==(const PluginFile&) const = default;
};

}  // namespace glim::hooks
