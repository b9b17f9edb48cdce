#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimCore/Risk/RiskClassifier.hpp"

// Which of Antigravity's held tool calls wait for the owner. Errs towards holding: a target it
// cannot read, resolve or classify is held. Pure apart from the file-system lookups of the path
// resolver and the classifier.
namespace glim::agy::AntigravityHoldPolicy {

// Every tool that can be held, sorted; the plugin's matcher is built from it.
const std::vector<std::string>& holdableTools();

// "^(" + holdableTools() joined with "|" + ")$".
const std::string& hookMatcher();

// What the owner chose to hold.
struct Scope {
    // Every holdable tool whose name is in the list.
    struct Custom {
        std::vector<std::string> tools;
        bool operator==(const Custom&) const = default;
    };
    // Commands and executions always; edits unless provably inside the project.
    struct Risky {
        bool operator==(const Risky&) const = default;
    };
    // Every holdable tool.
    struct AllChanges {
        bool operator==(const AllChanges&) const = default;
    };

    std::variant<Custom, Risky, AllChanges> value{Risky{}};

    // From the "approvalScope" value (spaces and tabs trimmed) and, for "custom", the "heldTools"
    // list; any other value, and none, is risky.
    static Scope fromSettings(const std::optional<std::string>& scope,
                              const std::optional<std::string>& heldTools);

    bool operator==(const Scope&) const = default;
};

// A resolved path, or nothing when it cannot be resolved.
using PathResolver = std::function<std::optional<std::string>(std::string_view)>;

struct Call {
    std::string toolName{};
    std::optional<nlohmann::json> toolInput{};
    std::vector<std::string> workspacePaths{};
};

struct Surroundings {
    Scope scope{};
    std::vector<std::string> protectedPatterns{};
    std::string homePath{};
    RiskClassifier riskClassifier{};
    PathResolver resolve{};
};

bool shouldHold(const Call& call, const Surroundings& surroundings);

// The input's "Path" when it is a non-empty text beginning with "/" without a control, format or
// separator character.
std::optional<std::string> editTarget(const std::optional<nlohmann::json>& toolInput);

bool isEditTool(std::string_view toolName);

// Characters of the categories Cc, Cf, Zl and Zp.
bool containsControlCharacters(std::string_view text);

// Those characters escaped: "\t", "\r", "\n", else "\u{<upper-case hex>}".
std::string visibleText(std::string_view text);

// Every link resolved; nothing for a relative path or one that cannot be resolved.
std::optional<std::string> resolvedPath(std::string_view path);

// Equal, or below the root. Paths compare exactly: Linux volumes do not say whether names fold.
bool pathIsInside(std::string_view path, std::string_view root);

// The proper ancestors, nearest first, ending with "/"; none for "/".
std::vector<std::string> ancestorPaths(std::string_view path);

}  // namespace glim::agy::AntigravityHoldPolicy
