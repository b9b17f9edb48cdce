#include "GlimHookTransport/Setup/ApprovalOptIn.hpp"

#include <algorithm>
#include <string_view>

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::hooks {
namespace {

// A stored switch or scope is one line: a trailing line break is part of the value, not padding.
std::string trimmedOnLine(std::string_view text) {
    return sys::trimmed(text, [](char32_t scalar) { return sys::isHorizontalWhitespace(scalar); });
}

std::optional<std::string> lookUp(const ApprovalOptIn::Settings& settings, const std::string& key) {
    const auto found = settings.find(key);
    if (found == settings.end()) return std::nullopt;
    return found->second;
}

}  // namespace

bool ApprovalOptIn::isEnabled(const Settings& settings) const {
    const std::optional<std::string> stored = lookUp(settings, enabledKey);
    return stored && trimmedOnLine(*stored) == "on";
}

std::optional<ApprovalOptIn::Scope> ApprovalOptIn::selectedScope(const Settings& settings) const {
    if (scopes.empty()) return std::nullopt;
    if (const std::optional<std::string> stored = lookUp(settings, scopeKey)) {
        const std::string value = trimmedOnLine(*stored);
        const auto found = std::find_if(scopes.begin(), scopes.end(),
                                        [&](const Scope& scope) { return scope.value == value; });
        if (found != scopes.end()) return *found;
    }
    return scopes.front();
}

std::vector<std::string> ApprovalOptIn::customEntries(const Settings& settings) const {
    const std::string list = lookUp(settings, customKey).value_or("");
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string entry = sys::trimmed(std::string_view(list).substr(start, comma - start));
        if (!entry.empty()) entries.push_back(std::move(entry));
        start = comma + 1;
    }
    return entries;
}

std::vector<std::string> ApprovalOptIn::unknownCustomEntries(const Settings& settings) const {
    std::vector<std::string> unknown;
    for (std::string& entry : customEntries(settings)) {
        if (std::find(holdable.begin(), holdable.end(), entry) == holdable.end())
            unknown.push_back(std::move(entry));
    }
    return unknown;
}

}  // namespace glim::hooks
