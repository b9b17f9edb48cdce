#pragma once

#include <optional>
#include <vector>

#include "GlimCore/Model/InputRequest.hpp"
#include "GlimHookTransport/Messages/JSONValue.hpp"

namespace glim::hooks {

// The questions of an "AskUserQuestion" tool input, in order, each answerable by free text too.
// Absent as soon as any part does not fit (no questions, a question without text or options, an
// option without a label), so a malformed input is never shown as half a question set.
std::optional<std::vector<InputRequest::Question>> askUserQuestions(
    const std::optional<JSONObject>& toolInput);

}  // namespace glim::hooks
