#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// What an agent is owed after owner status answered its requests in the user's name.
struct OwedWork {
    std::vector<std::string> deniedOperations{};  // in the order denied
    std::int64_t declinedQuestions = 0;

    bool isEmpty() const { return deniedOperations.empty() && declinedQuestions == 0; }

    bool operator==(const OwedWork&) const = default;
};

nlohmann::ordered_json toJson(const OwedWork& owed);
void fromJson(const nlohmann::json& json, OwedWork& owed);

}  // namespace glim
