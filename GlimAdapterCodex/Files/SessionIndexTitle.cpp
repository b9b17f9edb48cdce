/*
 * Finds a thread's title by scanning a JSON-lines index from its end, with a cheap substring test
 * to choose the line and a JSON parse to confirm it.
 */
#include "GlimAdapterCodex/Files/SessionIndexTitle.hpp"

#include "GlimSystem/Files/ReverseLineReader.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::codex::SessionIndexTitle {

std::optional<std::string> title(const std::string& indexPath, const std::string& threadID) {
    if (threadID.empty()) return std::nullopt;
    const std::string needle = "\"" + threadID + "\"";
    const std::optional<std::string> line =
        sys::ReverseLineReader::scan(indexPath, 256 * 1024, 32 * 1024,
                                     [&](std::string_view text) { return text.find(needle) != text.npos; });
    if (!line) return std::nullopt;
    const std::optional<nlohmann::json> entry = json::objectFrom(*line);
    if (!entry) return std::nullopt;
    const auto id = entry->find("id");
    // The quoted identifier can also turn up in another member, for example as the text of a
    // "thread_name", so the "id" member itself must match before the name is used.
    if (id == entry->end() || !id->is_string() || id->get<std::string>() != threadID) return std::nullopt;
    const auto name = entry->find("thread_name");
    if (name == entry->end() || !name->is_string()) return std::nullopt;
    std::string trimmed = sys::trimmed(name->get<std::string>());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace glim::codex::SessionIndexTitle
