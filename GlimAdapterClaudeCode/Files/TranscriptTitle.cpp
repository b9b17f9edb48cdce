/*
 * Chooses the newest line that holds the quoted title word by its raw bytes, then decodes that
 * single line and trims the title in it.
 */
#include "GlimAdapterClaudeCode/Files/TranscriptTitle.hpp"

#include "GlimAdapterClaudeCode/Files/TranscriptScan.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Trim.hpp"

#include <nlohmann/json.hpp>

namespace glim::claude::TranscriptTitle {
namespace {

constexpr std::string_view titleLine = R"("ai-title")";

}  // namespace

std::optional<std::string> title(const std::string& transcriptPath) {
    const std::optional<std::string> line = TranscriptScan::newestLine(
        transcriptPath,
        [](std::string_view candidate) { return TranscriptScan::holds(candidate, titleLine); });
    if (!line) return std::nullopt;
    std::optional<std::string> aiTitle;
    try {
        const nlohmann::json record = json::parseJson(*line);
        // The byte search also takes a line where the word stands under another key, so the type
        // is checked after decoding. Such a line ends the lookup with nothing instead of sending
        // it further back.
        if (json::required<std::string>(record, "type") != "ai-title") return std::nullopt;
        aiTitle = json::optional<std::string>(record, "aiTitle");
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    if (!aiTitle) return std::nullopt;
    std::string trimmedTitle = sys::trimmed(*aiTitle);
    if (trimmedTitle.empty()) return std::nullopt;
    return trimmedTitle;
}

}  // namespace glim::claude::TranscriptTitle
