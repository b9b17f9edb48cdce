#pragma once

#include <optional>
#include <set>
#include <string>

#include "GlimAdapterCodex/Questions/QuestionOwner.hpp"
#include "GlimCore/Model/InputRequest.hpp"

namespace glim::codex {

// An asynchronous question as last announced: the whole request, the indices of the questions
// still shown, who holds it, and the identifier every delivery of its answer carries, so that a
// retried delivery is recognised as the same message.
struct AsyncQuestion {
    std::string callID;
    InputRequest request;
    std::set<std::size_t> displayedIndices;
    std::optional<QuestionOwner> owner;
    std::string messageID;

    bool operator==(const AsyncQuestion&) const = default;

    // The request as the owner sees it: only the shown questions, answerable once someone holds it.
    InputRequest visibleRequest() const;
};

}  // namespace glim::codex
