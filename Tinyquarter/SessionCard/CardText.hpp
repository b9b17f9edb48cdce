#pragma once

#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/OwedWork.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {

// Small texts that the session card, the summary views and the away hand-off share.

// 999, "1.0k", "12.3k", "1000.0k", "1.0M"; the sign kept.
std::string compactCount(std::int64_t n);
// The identifier when it has at most 12 characters, else its first 8 and "…".
std::string shortSessionID(const std::string& native);
// "1 gated step and 2 questions".
std::string gatedStepsQuestionsText(const OwedWork& owed);
// The detail, unless the title already contains it (ignoring case).
std::optional<std::string> textUnlessContained(const std::optional<std::string>& title,
                                               const std::optional<std::string>& detail);
std::optional<std::size_t> lastAssistantIndex(const std::vector<OutputEntry>& entries);
// Whether `text` contains `part`, ignoring case.
bool containsIgnoringCase(const std::string& text, const std::string& part);

}  // namespace glim::app
