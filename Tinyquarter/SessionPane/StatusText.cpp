/*
 * Cuts a status text at the first separator only: "a · b · c" gives "a" and "b · c", and a text
 * ending in the separator gets an empty qualifier, not none.
 */
#include "Tinyquarter/SessionPane/StatusText.hpp"

namespace glim::app {

std::pair<std::string, std::optional<std::string>> splitStatusText(std::string_view text) {
    constexpr std::string_view separator = " \u00b7 ";
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return {std::string(text), std::nullopt};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + separator.size()))};
}

}  // namespace glim::app
