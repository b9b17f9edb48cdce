/*
 * Turns a model's JSON answer into a ScriptExplanation in three stages: strict decoding into raw
 * structs, a check of the limits, then conversion to the typed result. A decoding failure leaves
 * as a DecodingError carrying the place it happened, a broken limit as a ScriptExplainError, so
 * callers can tell the two apart. Leniency exists in two spots only: line numbers may come as
 * text, and the last stage drops unknown kinds and lines outside the source.
 */
#include "GlimCore/Explain/ScriptExplanation.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim {
namespace {

// The answer as decoded, before its limits are checked.
struct RawFinding {
    std::string kind;
    std::vector<std::int64_t> lines;
    std::string text;
};

struct RawAnswer {
    std::string summary;
    std::vector<RawFinding> findings;
    std::vector<std::string> couldntTell;
};

// Models asked for an array of numbers sometimes write "3, 5-7" instead.
std::vector<std::int64_t> decodeLines(const nlohmann::json& value) {
    try {
        // The array form is tried first; a string such as "3, 5-7" fails here and is expanded
        // below to 3, 5, 6, 7.
        return json::decode<std::vector<std::int64_t>>(value);
    } catch (const DecodingError&) {
        // Read it as text below; when it is not text either, that failure is the one reported.
    }
    const std::string text = json::decode<std::string>(value);
    if (std::optional<std::vector<std::int64_t>> lines = ScriptExplanation::lineReferences(text))
        return *std::move(lines);
    throw DecodingError::dataCorrupted("Expected numeric line references.");
}

RawFinding decodeFinding(const nlohmann::json& value) {
    RawFinding finding;
    finding.kind = json::required<std::string>(value, "kind");
    // Taken as raw JSON because two forms are accepted; that is why the key is put on a failure by
    // hand below.
    const nlohmann::json lines = json::required<nlohmann::json>(value, "lines");
    try {
        finding.lines = decodeLines(lines);
    } catch (const DecodingError& error) {
        throw error.within("lines");
    }
    finding.text = json::required<std::string>(value, "text");
    return finding;
}

RawAnswer decodeAnswer(const nlohmann::json& document) {
    RawAnswer answer;
    answer.summary = json::required<std::string>(document, "summary");
    const nlohmann::json findings = json::required<nlohmann::json>(document, "findings");
    if (!findings.is_array()) throw DecodingError::typeMismatch("an array").within("findings");
    for (std::size_t index = 0; index < findings.size(); ++index) {
        try {
            answer.findings.push_back(decodeFinding(findings[index]));
        } catch (const DecodingError& error) {
            // Wrapped from the inside out: the index first, then the key of the array that holds
            // it.
            throw error.withinIndex(index).within("findings");
        }
    }
    answer.couldntTell = json::required<std::vector<std::string>>(document, "couldntTell");
    return answer;
}

// A grapheme cluster takes at least one byte, so text within the limit in bytes is within it in
// characters and needs no counting. With a limit of 500, 600 bytes of two-byte letters are
// counted, come to 300 and pass.
bool longerThan(std::string_view text, std::size_t limit) {
    return text.size() > limit && sys::graphemeCount(text) > limit;
}

bool withinLimits(const RawAnswer& answer) {
    using Limits = ScriptExplanation;
    // A summary of nothing but whitespace is refused, while the texts below are refused only when
    // they are truly empty.
    if (sys::trimmed(answer.summary).empty() || longerThan(answer.summary, Limits::maximumSummaryLength))
        return false;
    if (answer.findings.size() > Limits::maximumFindings ||
        answer.couldntTell.size() > Limits::maximumCouldntTell)
        return false;
    for (const RawFinding& finding : answer.findings) {
        if (finding.text.empty() || longerThan(finding.text, Limits::maximumFindingLength)) return false;
        // Counted as the model gave them, before parse drops the numbers outside the source.
        if (finding.lines.size() > Limits::maximumLineNumbers) return false;
    }
    for (const std::string& entry : answer.couldntTell) {
        if (entry.empty() || longerThan(entry, Limits::maximumCouldntTellLength)) return false;
    }
    return true;
}

}  // namespace

std::string_view toString(ScriptExplanation::Finding::Kind kind) {
    using Kind = ScriptExplanation::Finding::Kind;
    switch (kind) {
        case Kind::deletes:
            return "deletes";
        case Kind::network:
            return "network";
        case Kind::writes:
            return "writes";
        case Kind::runs:
            return "runs";
        case Kind::reads:
            return "reads";
    }
    // Reached only by a value that is none of the enumerators.
    return "reads";
}

// Goes through toString, so the two directions cannot drift apart. A new kind must also join
// allScriptFindingKinds, or its findings are dropped as unknown. The match is exact, case
// included.
std::optional<ScriptExplanation::Finding::Kind> parseScriptFindingKind(std::string_view rawValue) {
    for (ScriptExplanation::Finding::Kind kind : allScriptFindingKinds) {
        if (toString(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

ScriptExplanation ScriptExplanation::parse(std::string_view answer, std::size_t lineCount) {
    if (answer.size() > maximumAnswerBytes) throw ScriptExplainError::tooLarge();
    RawAnswer raw = decodeAnswer(json::parseJson(answer));
    // Runs before unknown kinds are dropped, so a finding that would be dropped anyway can still
    // fail the whole answer, for instance by having an empty text.
    if (!withinLimits(raw)) throw ScriptExplainError::explanationIncomplete();

    ScriptExplanation explanation;
    explanation.summary = std::move(raw.summary);
    explanation.couldntTell = std::move(raw.couldntTell);
    for (RawFinding& finding : raw.findings) {
        const std::optional<Finding::Kind> kind = parseScriptFindingKind(finding.kind);
        if (!kind) continue;
        std::vector<std::int64_t> lines;
        for (const std::int64_t line : finding.lines) {
            if (line >= 1 && static_cast<std::uint64_t>(line) <= lineCount) lines.push_back(line);
        }
        explanation.findings.push_back({*kind, std::move(lines), std::move(finding.text)});
    }
    return explanation;
}

}  // namespace glim
