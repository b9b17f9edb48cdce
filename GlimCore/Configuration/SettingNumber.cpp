/*
 * Looks up one setting by key and parses its whole text, giving nullopt when either step fails.
 */
#include "GlimCore/Configuration/SettingNumber.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace glim {

std::optional<double> settingNumber(const std::map<std::string, std::string>& settings,
                                    const std::string& key) {
    const auto found = settings.find(key);
    if (found == settings.end() || found->second.empty()) return std::nullopt;
    const std::string& text = found->second;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use: "12px" parses as 12 but leaves `end`
    // at "p", so the end check rejects it.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace glim
