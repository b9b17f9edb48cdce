#pragma once

#include <string>
#include <variant>

namespace glim {

// How a turn ended.
struct TurnOutcome {
    struct Completed {
        bool operator==(const Completed&) const = default;
    };
    struct Aborted {
        bool operator==(const Aborted&) const = default;
    };
    struct Failed {
        std::string reason{};
        bool operator==(const Failed&) const = default;
    };

    std::variant<Completed, Aborted, Failed> value;

    bool operator==(const TurnOutcome&) const = default;
};

}  // namespace glim
