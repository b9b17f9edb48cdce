/*
 * Copies the token's bytes unchanged into a binary value whose subtype lets writtenNumberText
 * recognise it later.
 */
#include "GlimSystem/Json/WrittenNumber.hpp"

#include <vector>

namespace glim::json {

nlohmann::ordered_json writtenNumber(std::string_view text) {
    return nlohmann::ordered_json::binary(std::vector<std::uint8_t>(text.begin(), text.end()),
                                          writtenNumberSubtype);
}

}  // namespace glim::json
