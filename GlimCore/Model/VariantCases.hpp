#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <variant>

namespace glim {

namespace detail {

template <class Variant, std::size_t... Index>
Variant defaultAlternative(std::size_t index, std::index_sequence<Index...>) {
    Variant result;
    ((index == Index ? (result.template emplace<Index>(), 0) : 0), ...);
    return result;
}

}  // namespace detail

// The alternative at `index`, default-constructed; how the enumerations whose cases carry no
// payload are rebuilt from their case key.
template <class Variant>
Variant defaultAlternative(std::size_t index) {
    return detail::defaultAlternative<Variant>(index,
                                               std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// The position of `name` among the case names, which are listed in the variant's order.
template <std::size_t N>
std::size_t caseIndex(const std::array<std::string_view, N>& names, std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

}  // namespace glim
