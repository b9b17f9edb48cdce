/*
 * Joins each variable into one "KEY=VALUE" string; an empty value still gives an entry, such as
 * "KEY=".
 */
#include "GlimSystem/Process/ProcessOptions.hpp"

namespace glim::sys {

std::vector<std::string> environmentFrom(const std::map<std::string, std::string>& variables) {
    std::vector<std::string> entries;
    entries.reserve(variables.size());
    for (const auto& [key, value] : variables) entries.push_back(key + "=" + value);
    return entries;
}

}  // namespace glim::sys
