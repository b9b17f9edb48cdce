#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "GlimCore/Model/InputRequest.hpp"

// Agent text bounded before it reaches the store: made plain (every control and format character
// but tab and line feed removed, bidirectional overrides included) and cut with "…" to what the
// views can show. Each limit counts the "…"; a cut never splits a grapheme cluster. Identifiers,
// which a harness gets back in its answer, are left as they are.
namespace glim::AgentTextBounds {

inline constexpr std::size_t titleLimit = 1'000;          // grapheme clusters
inline constexpr std::size_t questionTextLimit = 16'384;  // bytes
inline constexpr std::size_t optionLimit = 100;           // options of one question

// A session title, plain, trimmed of white space at both ends and cut.
std::string title(std::string_view text);

// The question with its header, prompt and each option's label and detail plain and cut, and only
// its first optionLimit options.
InputRequest::Question question(InputRequest::Question question);

}  // namespace glim::AgentTextBounds
