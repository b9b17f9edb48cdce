#pragma once

#include <cstdint>
#include <string_view>

namespace glim::scene {

// 64-bit FNV-1a over the text's UTF-8 bytes. Every per-session and per-prop rhythm derives
// from it, so it must stay the same in every process and launch: never a seeded hash.
std::uint64_t stableHash(std::string_view text);

}  // namespace glim::scene
