#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glim::json {

// The object `text` holds; nothing when it holds another value or is not JSON as parseJson reads
// it. For records read one at a time (a line of a log, a message, a small file), where a record
// of any other shape is passed over.
std::optional<nlohmann::json> objectFrom(std::string_view text);

}  // namespace glim::json
