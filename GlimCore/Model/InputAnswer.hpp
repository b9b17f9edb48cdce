#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// The user's answer to one whole input request, keyed by question id.
struct InputAnswer {
    // The labels of the options chosen, in the order they were chosen.
    std::map<std::string, std::vector<std::string>> selections{};
    std::map<std::string, std::string> freeText{};

    bool operator==(const InputAnswer&) const = default;
};

// {"selections":{…},"freeText":{…}}; both written even when empty, both required.
nlohmann::ordered_json toJson(const InputAnswer& answer);
void fromJson(const nlohmann::json& json, InputAnswer& answer);

}  // namespace glim
