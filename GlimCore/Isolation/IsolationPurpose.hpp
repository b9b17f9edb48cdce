#pragma once

#include <optional>
#include <string_view>

namespace glim {

// What a harness run is proved tool-free for. It picks the fake model's answer and the wording of
// a failed check.
enum class IsolationPurpose { explain, watch };

std::string_view toString(IsolationPurpose purpose);
std::optional<IsolationPurpose> parseIsolationPurpose(std::string_view rawValue);

}  // namespace glim
