/*
 * Renders replies as tagged message text by building a JSON array, dumping it on one line and then
 * escaping its slashes.
 */
#include "GlimAdapterCodex/Questions/DesktopQuestionReply.hpp"

#include <nlohmann/json.hpp>

namespace glim::codex {

namespace {

// The desktop application's own encoder escapes every solidus; its readers compare the text it
// would write.
std::string escapingSolidus(const std::string& json) {
    std::string escaped;
    escaped.reserve(json.size());
    // In JSON a solidus occurs only inside strings, where an escaped one means the same, so a/b
    // becomes a\/b with its value unchanged.
    for (const char c : json) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string replyText(const std::vector<DesktopQuestionReply>& replies) {
    nlohmann::json array = nlohmann::json::array();
    for (const DesktopQuestionReply& reply : replies)
        array.push_back({{"questionItemId", reply.questionItemId},
                         {"question", reply.question},
                         {"answer", reply.answer}});
    // Invalid UTF-8 is replaced by U+FFFD here; the default handler would throw.
    const std::string json = array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The tags are added after the escaping, so the slash in the closing tag stays bare.
    return "<send_user_message_question_reply>\n" + escapingSolidus(json) +
           "\n</send_user_message_question_reply>";
}

}  // namespace glim::codex
