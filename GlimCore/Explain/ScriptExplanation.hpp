#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim {

// A harness model's plain reading of a script, tied to the numbered lines of its source.
struct ScriptExplanation {
    struct Finding {
        enum class Kind { deletes, network, writes, runs, reads };

        Kind kind = Kind::reads;
        std::vector<std::int64_t> lines{};  // segment numbers counted from 1, as the model gave them
        std::string text{};

        bool operator==(const Finding&) const = default;
    };

    std::string summary{};
    std::vector<Finding> findings{};
    std::vector<std::string> couldntTell{};

    // Limits of an answer; characters are grapheme clusters, sizes UTF-8 bytes.
    static constexpr std::size_t maximumAnswerBytes = 128'000;
    static constexpr std::size_t maximumSummaryLength = 1'000;
    static constexpr std::size_t maximumFindings = 200;
    static constexpr std::size_t maximumFindingLength = 500;
    static constexpr std::size_t maximumLineNumbers = 1'000;
    static constexpr std::size_t maximumCouldntTell = 100;
    static constexpr std::size_t maximumCouldntTellLength = 1'000;

    // Checks a model's JSON answer against the answer format; lineCount is the number of numbered
    // lines the prompt showed. Nothing is repaired: an oversized answer throws
    // ScriptExplainError::tooLarge, one that is not the format throws DecodingError, one
    // that breaks a limit ScriptExplainError::explanationIncomplete. Only findings of unknown kinds
    // and line numbers outside the source are dropped.
    static ScriptExplanation parse(std::string_view answer, std::size_t lineCount);
    // Line references written as text ("3, 5-7, 9 – 10"), in order; nullopt when the text is not
    // numbers and ascending ranges, or names more than 1,000 lines.
    static std::optional<std::vector<std::int64_t>> lineReferences(std::string_view text);

    bool operator==(const ScriptExplanation&) const = default;
};

inline constexpr std::array<ScriptExplanation::Finding::Kind, 5> allScriptFindingKinds = {
    ScriptExplanation::Finding::Kind::deletes, ScriptExplanation::Finding::Kind::network,
    ScriptExplanation::Finding::Kind::writes, ScriptExplanation::Finding::Kind::runs,
    ScriptExplanation::Finding::Kind::reads};

std::string_view toString(ScriptExplanation::Finding::Kind kind);
std::optional<ScriptExplanation::Finding::Kind> parseScriptFindingKind(std::string_view rawValue);

}  // namespace glim
