#pragma once

namespace glim::adapters {

// One visitor from several lambdas, for the message enumerations.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}  // namespace glim::adapters
