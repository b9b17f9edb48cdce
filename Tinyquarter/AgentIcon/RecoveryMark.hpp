#pragma once

#include <optional>
#include <string>

namespace glim::app {

// What a bar line shows of an automatic recovery. The bar's content model extends it in place.
struct RecoveryMark {
    std::optional<int> timerStep;  // 0 to 10
    std::string label;

    bool operator==(const RecoveryMark&) const = default;
};

}  // namespace glim::app
