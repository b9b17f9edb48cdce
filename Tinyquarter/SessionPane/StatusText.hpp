#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace glim::app {

// A status text split at its first " · ": the word and its qualifier, or the whole text alone.
std::pair<std::string, std::optional<std::string>> splitStatusText(std::string_view text);

}  // namespace glim::app
