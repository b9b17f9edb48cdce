#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glim::hooks {

// A harness's opt-in to hold its tool calls for the owner's approval, only for the tools the user
// chose: the texts of the settings controls and the keys under which the choices are stored in the
// harness's adapter settings. The operations only read such a map; none fails.
struct ApprovalOptIn {
    struct Scope {
        // Stored under scopeKey when chosen.
        std::string value{};
        std::string title{};
        std::string detail{};

        bool operator==(const Scope&) const = default;
    };

    std::string toggleTitle{};
    std::string enabledKey{};
    std::string scopeKey{};
    // In display order; the first is the default.
    std::vector<Scope> scopes{};
    // The scope value that stands for a list of tools the user chose.
    std::string customScope{};
    // Holds that list, comma-separated.
    std::string customKey{};
    // The tool names that can be held.
    std::vector<std::string> holdable{};
    std::string customPlaceholder{};
    std::string note{};

    using Settings = std::map<std::string, std::string>;

    // True exactly when the stored switch reads "on" once spaces and tabs are trimmed from its
    // ends; a line break is not trimmed, and letter case matters.
    bool isEnabled(const Settings& settings) const;

    // The scope whose value is the stored one (spaces and tabs trimmed), else the first scope; none
    // only when there are no scopes.
    std::optional<Scope> selectedScope(const Settings& settings) const;

    // The stored tool list split at commas, each piece trimmed of white space and line breaks, empty
    // pieces dropped; order and duplicates kept.
    std::vector<std::string> customEntries(const Settings& settings) const;

    // The custom entries that name no holdable tool exactly (case matters): these are never held.
    std::vector<std::string> unknownCustomEntries(const Settings& settings) const;

    bool operator==(const ApprovalOptIn&) const = default;
};

}  // namespace glim::hooks
