/*
 * Runs a text through the home-folder pass and then through a fixed list of regex rules, each
 * working on what the one before it left. A rule pairs a pattern with a function that builds the
 * new text for a match, so a bare token can go whole while a labelled value keeps its label. The
 * rules are compiled once, on first use, and shared by later calls. One search that gives up ends
 * the whole pass without a result, so no half-redacted text comes out.
 */
#include "GlimReporting/Redaction/ReportingRedaction.hpp"

#include <functional>
#include <vector>

#include "GlimCore/Reporting/ReportingTokenFamilies.hpp"
#include "GlimReporting/Redaction/HomePathRedaction.hpp"
#include "GlimSystem/Text/Regex.hpp"

namespace glim::reporting {
namespace {

const sys::RegexOptions searchOptions{.timeLimit = ReportingRedaction::searchBudget};

using Replacement = std::function<std::string(const sys::RegexMatch&)>;

struct Rule {
    sys::Regex pattern;
    Replacement replacement;
};

std::string fixed(const sys::RegexMatch&, std::string_view text) {
    return std::string(text);
}

// "Bearer <token>" or "<secret name>=<value>" with the value replaced: the label, its
// separator, blanks and an opening quote stay. Capture groups would do this, but a pattern with
// one is searched far more slowly, so the boundary is found here.
std::string withValueRedacted(const std::string& text, std::string_view separators) {
    // With the separators "=:", the match api_key = "abc becomes api_key = "[redacted]. The
    // closing quote is not part of the match and stays in the surrounding text.
    std::size_t valueStart = text.find_first_of(separators);
    // Without a separator the boundary is unknown, so the whole match is replaced.
    if (valueStart == std::string::npos) return std::string(ReportingRedaction::secretPlaceholder);
    ++valueStart;
    while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t')) ++valueStart;
    if (valueStart < text.size() && text[valueStart] == '"') ++valueStart;
    return text.substr(0, valueStart) + std::string(ReportingRedaction::secretPlaceholder);
}

// Every match replaced, left to right; nullopt when the search gave up.
std::optional<std::string> replaceAll(const std::string& text, const Rule& rule, std::int32_t budget) {
    const sys::RegexMatchList found = rule.pattern.searchAll(text, budget);
    if (found.timedOut) return std::nullopt;
    if (found.matches.empty()) return text;
    std::string result;
    std::size_t copied = 0;
    for (const sys::RegexMatch& match : found.matches) {
        // Offsets refer to the original text, and copied is the end of the last match in it, so
        // replacements of another length shift nothing.
        result.append(text, copied, match.whole.offset - copied);
        result += rule.replacement(match);
        copied = match.whole.offset + match.whole.text.size();
    }
    result.append(text, copied);
    return result;
}

Replacement keepingLabel(std::string_view separators) {
    return [separators](const sys::RegexMatch& match) {
        return withValueRedacted(match.whole.text, separators);
    };
}

std::string tokenPattern() {
    std::string alternatives;
    for (const ReportingTokenFamily& family : reportingTokenFamilies) {
        if (!alternatives.empty()) alternatives += '|';
        alternatives += std::string(family.prefix) + std::string(family.body);
    }
    // The group keeps every alternative inside both lookarounds; without it they would bind only
    // to the first and the last one.
    return "(?<![A-Za-z0-9_])(?:" + alternatives + ")(?![A-Za-z0-9_])";
}

const std::vector<Rule>& secretRules() {
    static const std::vector<Rule> rules = [] {
        const auto toSecret = [](const sys::RegexMatch& match) {
            return fixed(match, ReportingRedaction::secretPlaceholder);
        };
        // Later rules also see earlier placeholders: token=[redacted] matches the last rule again
        // and comes out unchanged.
        return std::vector<Rule>{
            {sys::Regex::compile(tokenPattern(), searchOptions), toSecret},
            {sys::Regex::compile(R"((?i)\bBearer[ \t]+[A-Za-z0-9._~+/=-]+)", searchOptions),
             keepingLabel(" \t")},
            {sys::Regex::compile(
                 R"((?i)(?:token|secret|password|passwd|api_key|apikey|private_key)[A-Za-z0-9_.-]{0,64}"?[ \t]*[=:][ \t]*"?[^\s"',;}]+)",
                 searchOptions),
             keepingLabel("=:")},
        };
    }();
    return rules;
}

}  // namespace

std::optional<std::string> ReportingRedaction::redact(std::string_view text, std::string_view home,
                                                      std::int32_t budget) {
    std::optional<std::string> result{HomePathRedaction(home).apply(text)};
    for (const Rule& rule : secretRules())
        if (!(result = replaceAll(*result, rule, budget))) return std::nullopt;
    return result;
}

}  // namespace glim::reporting
