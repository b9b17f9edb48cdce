#pragma once

#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// Why a session ended.
struct EndReason {
    struct Finished {
        bool operator==(const Finished&) const = default;
    };
    struct UserExited {
        bool operator==(const UserExited&) const = default;
    };
    struct Crashed {
        std::string detail{};  // what is known of the crash
        bool operator==(const Crashed&) const = default;
    };
    // The adapter lost track of the session.
    struct LostTrack {
        bool operator==(const LostTrack&) const = default;
    };

    std::variant<Finished, UserExited, Crashed, LostTrack> value;

    bool operator==(const EndReason&) const = default;
};

// {"case":{}} or {"case":{"_0":text}}.
nlohmann::ordered_json toJson(const EndReason& value);
void fromJson(const nlohmann::json& json, EndReason& value);

}  // namespace glim
