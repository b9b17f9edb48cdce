/*
 * Compiles a pattern once, at construction, and folds the ways a search can fail into an empty
 * optional.
 */
#include "GlimCore/Explain/ScriptPattern.hpp"

#include "GlimSystem/Log/Log.hpp"

namespace glim {
namespace {

std::optional<sys::Regex> compiled(std::string_view pattern) {
    try {
        return sys::Regex::compile(pattern);
    } catch (const sys::RegexSyntaxError& error) {
        // Logged here because firstMatch later gives no sign that the pattern is missing.
        sys::Log("explain").error("{}", error.description());
        return std::nullopt;
    }
}

}  // namespace

ScriptPattern::ScriptPattern(std::string_view pattern) : regex_(compiled(pattern)) {}

std::optional<sys::RegexMatch> ScriptPattern::firstMatch(std::string_view text) const {
    if (!regex_) return std::nullopt;
    sys::RegexResult result = regex_->search(text);
    if (result.outcome != sys::RegexOutcome::matched) return std::nullopt;
    return std::move(result.match);
}

std::string ScriptPattern::group(const sys::RegexMatch& match, std::size_t n) {
    // Callers cannot tell an unused group from one that matched empty text.
    return match.group(n).value_or(std::string());
}

}  // namespace glim
