#pragma once

#include <string>
#include <variant>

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

}  // namespace glim
