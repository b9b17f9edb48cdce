/*
 * Searches a script's lines for fixed substrings and turns every substring that occurs into one
 * finding; nothing is parsed or run. The table in the unnamed namespace holds the text, kind and
 * wording, so a further pattern is a new row and a larger array size, with the loop unchanged.
 * Findings come out in table order, not in the order of the script.
 */
#include "GlimSimulation/Adapter/SimulatedExplanation.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "GlimSystem/Text/CaseMapping.hpp"

namespace glim::sim {

namespace {

struct Pattern {
    std::string_view text;
    ScriptExplanation::Finding::Kind kind;
    std::string_view finding;
};

constexpr std::array<Pattern, 5> patterns = {{
    {"open(", ScriptExplanation::Finding::Kind::reads, "Opens a file."},
    {"write_text(", ScriptExplanation::Finding::Kind::writes, "Writes data."},
    {"unlink(", ScriptExplanation::Finding::Kind::deletes, "Deletes a file."},
    {"requests.", ScriptExplanation::Finding::Kind::network, "Makes a network request."},
    {"subprocess.", ScriptExplanation::Finding::Kind::runs, "Runs another command."},
}};

}  // namespace

ScriptExplanation simulatedExplanation(const ScriptSource& script) {
    const std::vector<std::string> lines = script.segmentTexts();
    ScriptExplanation explanation;
    explanation.summary = "Simulated reading of " + sys::lowercased(script.kind()) + " (" +
                          std::to_string(lines.size()) + " lines).";
    for (const Pattern& pattern : patterns) {
        std::vector<std::int64_t> found;
        // Line numbers count from 1: a match at index 2 is stored as 3. A line is stored once per
        // pattern, even if it holds the text twice.
        for (std::size_t index = 0; index < lines.size(); ++index) {
            // The search is case-sensitive and knows no word boundaries, so "reopen(" also matches
            // "open(".
            if (lines[index].find(pattern.text) != std::string::npos)
                found.push_back(static_cast<std::int64_t>(index + 1));
        }
        if (!found.empty())
            explanation.findings.push_back({pattern.kind, std::move(found), std::string(pattern.finding)});
    }
    explanation.couldntTell = {"This simulated explanation only recognises a few literal patterns."};
    return explanation;
}

}  // namespace glim::sim
