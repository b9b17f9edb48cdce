/*
 * Decides whether a prompt holds nothing but notification blocks by gathering the text outside
 * them and testing that only blank space is left.
 */
#include "GlimAdapterClaudeCode/Hooks/TaskNotification.hpp"

#include <string_view>

#include "GlimSystem/Text/Trim.hpp"

namespace glim::claude {

bool isTaskNotification(const std::optional<std::string>& prompt) {
    static constexpr std::string_view opening = "<task-notification>";
    static constexpr std::string_view closing = "</task-notification>";
    // Without this early exit a blank prompt with no block would pass the final test.
    if (!prompt || prompt->find(opening) == std::string::npos) return false;
    const std::string_view text = *prompt;
    std::string outside;
    std::size_t position = 0;
    for (;;) {
        const std::size_t start = text.find(opening, position);
        if (start == std::string_view::npos) {
            outside += text.substr(position);
            break;
        }
        outside += text.substr(position, start - position);
        const std::size_t end = text.find(closing, start + opening.size());
        if (end == std::string_view::npos) return false;
        // Blocks do not nest: the first closing marker after an opening ends the block, and the
        // scan resumes behind it.
        position = end + closing.size();
    }
    return sys::trimmed(outside).empty();
}

}  // namespace glim::claude
