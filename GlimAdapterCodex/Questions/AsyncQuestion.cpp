/*
 * Builds the copy of a question request to show: displayed questions in ascending index order,
 * out-of-range indices skipped, never blocking, answerable only with an owner.
 */
#include "GlimAdapterCodex/Questions/AsyncQuestion.hpp"

namespace glim::codex {

InputRequest AsyncQuestion::visibleRequest() const {
    InputRequest visible = request;
    visible.questions.clear();
    for (const std::size_t index : displayedIndices) {
        if (index < request.questions.size()) visible.questions.push_back(request.questions[index]);
    }
    visible.answerable = owner.has_value();
    visible.blocking = false;
    return visible;
}

}  // namespace glim::codex
