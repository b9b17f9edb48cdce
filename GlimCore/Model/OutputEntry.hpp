#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Activity.hpp"
#include "GlimCore/Model/ToolOutcome.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One numbered entry of a session's output log: assistant text, a tool call or a tool's output.
struct OutputEntry {
    enum class Kind { assistant, tool, toolOutput };

    // Longest text kept, in characters, for ordinary entries and for completion hand-offs.
    static constexpr std::size_t maximumLength = 2000;
    static constexpr std::size_t handoffMaximumLength = 2000;
    // The summary's bound, whatever the text's bound is.
    static constexpr std::size_t summaryMaximumLength = 2000;

    std::int64_t sequence = 0;  // replaced by the reducer when the entry is appended
    Date timestamp{};
    Kind kind = Kind::assistant;
    std::string text{};
    std::optional<std::string> streamID{};  // a later entry with the same stream replaces the earlier
    bool isFinal = false;
    std::optional<Activity> activity{};
    std::optional<std::string> toolName{};
    std::optional<std::string> summary{};
    std::optional<ToolOutcome> outcome{};
    std::optional<Date> finishedAt{};

    struct Fields {
        Kind kind = Kind::assistant;
        std::string text{};
        Date timestamp{};
        std::optional<std::string> streamID{};
        bool isFinal = false;
        std::int64_t sequence = 0;
        std::optional<Activity> activity{};
        std::optional<std::string> toolName{};
        std::optional<std::string> summary{};
        std::optional<ToolOutcome> outcome{};
        std::size_t maximumLength = OutputEntry::maximumLength;
    };

    // Builds an entry with its text and summary normalised (control characters removed, blank
    // runs shortened, trimmed, cut to the bound) and finishedAt absent. Aggregate initialisation,
    // as decoding does, keeps the texts as given.
    static OutputEntry make(Fields fields);

    bool operator==(const OutputEntry&) const = default;
};

inline constexpr std::array<OutputEntry::Kind, 3> allOutputEntryKinds = {
    OutputEntry::Kind::assistant, OutputEntry::Kind::tool, OutputEntry::Kind::toolOutput};

std::string_view toString(OutputEntry::Kind kind);
std::optional<OutputEntry::Kind> parseOutputEntryKind(std::string_view rawValue);

// The normalisation that OutputEntry::make applies, with the bound in characters.
std::string normalizedOutputText(std::string_view text, std::size_t maximumLength);

nlohmann::ordered_json toJson(OutputEntry::Kind kind);
void fromJson(const nlohmann::json& json, OutputEntry::Kind& kind);
// Reading keeps the stored texts as they are.
nlohmann::ordered_json toJson(const OutputEntry& entry);
void fromJson(const nlohmann::json& json, OutputEntry& entry);

}  // namespace glim
