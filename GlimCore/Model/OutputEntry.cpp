/*
 * Builds output entries with tidied, bounded texts and converts entries and their kinds to and
 * from JSON. OutputEntry::make normalises the text and the summary, each with its own bound, while
 * decoding assigns the stored fields directly. Kinds are stored as their raw text, and parsing
 * searches the list of kinds for the one whose text matches.
 */
#include "GlimCore/Model/OutputEntry.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/EnumerationJson.hpp"
#include "GlimCore/Text/TidiedText.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Text/Graphemes.hpp"

namespace glim {

std::string_view toString(OutputEntry::Kind kind) {
    switch (kind) {
        case OutputEntry::Kind::assistant:
            return "assistant";
        case OutputEntry::Kind::tool:
            return "tool";
        case OutputEntry::Kind::toolOutput:
            return "toolOutput";
    }
    // Reached only when the value is none of the enumerators, for example after a cast.
    return "assistant";
}

std::optional<OutputEntry::Kind> parseOutputEntryKind(std::string_view rawValue) {
    // Comparing against toString keeps both directions in step, but a kind left out of
    // allOutputEntryKinds could be written and not read back.
    for (OutputEntry::Kind kind : allOutputEntryKinds) {
        if (toString(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

std::string normalizedOutputText(std::string_view text, std::size_t maximumLength) {
    std::string result = tidiedText(text);
    // Tidying comes first, so characters it removes do not use up the bound. Length is counted in
    // graphemes, so the cut does not split a character made of several code points. The ellipsis
    // comes on top of the bound: with a maximum of 5, "abcde" stays as it is and "abcdefg" becomes
    // "abcde…", six characters.
    if (sys::graphemeCount(result) <= maximumLength) return result;
    return sys::prefixGraphemes(result, maximumLength) + "\u2026";
}

OutputEntry OutputEntry::make(Fields fields) {
    std::optional<std::string> summary;
    if (fields.summary) {
        std::string normalized = normalizedOutputText(*fields.summary, summaryMaximumLength);
        // A summary with nothing left after tidying becomes absent, so one that make sets is never
        // empty. The text has no such rule and may be empty.
        if (!normalized.empty()) summary = std::move(normalized);
    }
    return OutputEntry{
        .sequence = fields.sequence,
        .timestamp = fields.timestamp,
        .kind = fields.kind,
        .text = normalizedOutputText(fields.text, fields.maximumLength),
        .streamID = std::move(fields.streamID),
        .isFinal = fields.isFinal,
        .activity = fields.activity,
        .toolName = std::move(fields.toolName),
        .summary = std::move(summary),
        .outcome = std::move(fields.outcome),
        .finishedAt = std::nullopt,
    };
}

}  // namespace glim

namespace glim {

nlohmann::ordered_json toJson(OutputEntry::Kind kind) {
    return toString(kind);
}

void fromJson(const nlohmann::json& json, OutputEntry::Kind& kind) {
    // An unknown text throws an error that quotes it; there is no fallback to assistant.
    kind = decodeRawValue(json, &parseOutputEntryKind, "OutputEntry.Kind");
}

nlohmann::ordered_json toJson(const OutputEntry& entry) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // An ordered_json object keeps insertion order, so the order of these statements is the order
    // of the keys in the output.
    object["sequence"] = entry.sequence;
    object["timestamp"] = json::encode(entry.timestamp);
    object["kind"] = toJson(entry.kind);
    object["text"] = entry.text;
    json::setOptional(object, "streamID", entry.streamID);
    object["isFinal"] = entry.isFinal;
    json::setOptional(object, "activity", entry.activity);
    json::setOptional(object, "toolName", entry.toolName);
    json::setOptional(object, "summary", entry.summary);
    json::setOptional(object, "outcome", entry.outcome);
    json::setOptional(object, "finishedAt", entry.finishedAt);
    return object;
}

void fromJson(const nlohmann::json& json, OutputEntry& entry) {
    // Each field is assigned, and a missing optional key clears its field, so a successful read
    // into a used entry keeps none of its old values.
    entry.sequence = json::required<std::int64_t>(json, "sequence");
    entry.timestamp = json::required<Date>(json, "timestamp");
    entry.kind = json::required<OutputEntry::Kind>(json, "kind");
    entry.text = json::required<std::string>(json, "text");
    entry.streamID = json::optional<std::string>(json, "streamID");
    entry.isFinal = json::required<bool>(json, "isFinal");
    entry.activity = json::optional<Activity>(json, "activity");
    entry.toolName = json::optional<std::string>(json, "toolName");
    entry.summary = json::optional<std::string>(json, "summary");
    entry.outcome = json::optional<ToolOutcome>(json, "outcome");
    entry.finishedAt = json::optional<Date>(json, "finishedAt");
}

}  // namespace glim
