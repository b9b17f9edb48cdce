#pragma once

#include <map>
#include <optional>
#include <string>

namespace glim {

// An adapter setting's whole text as a finite decimal number: blanks around it, an empty text and
// "nan" or "inf" make it unusable, so the caller's default applies.
std::optional<double> settingNumber(const std::map<std::string, std::string>& settings,
                                    const std::string& key);

}  // namespace glim
