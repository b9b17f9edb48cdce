/*
 * Picks one text in a fixed order: the request's first question, then silence for hidden file
 * values, then the card's trimmed last words.
 */
#include "Tinyquarter/SessionCard/SpeechBubbleText.hpp"

#include "GlimCore/Queue/QueueItemFiles.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::app {

std::optional<std::string> speechBubbleText(const SessionCard& card, const QueueItem* request) {
    if (request) {
        if (const InputRequest* input = request->request.inputRequest();
            input && !input->questions.empty() && !input->questions.front().prompt.empty())
            return input->questions.front().prompt;
        // A question with a prompt has already returned above, so this check holds back the last
        // words alone.
        if (hidesFileValues(request->files.fileRiskFindings)) return std::nullopt;
    }
    if (!card.lastSaid) return std::nullopt;
    std::string said = sys::trimmed(*card.lastSaid);
    if (said.empty()) return std::nullopt;
    return said;
}

}  // namespace glim::app
