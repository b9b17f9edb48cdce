/*
 * Decides whether a tool call waits for the owner. shouldHold() lets go of tools outside the three
 * name tables, then applies the scope: a custom list decides by name alone, all changes holds the
 * rest, and risky holds commands and executions outright but passes edits to editStaysInProject().
 * That check has to place the target inside a workspace, and a step it cannot complete for the
 * target means hold. hookMatcher() is built from the same tables, so the pattern and the decision
 * agree on the names.
 */
#include "GlimAdapterAntigravity/Hooks/AntigravityHoldPolicy.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "GlimCore/Risk/ResolvedPath.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::agy::AntigravityHoldPolicy {

namespace {

// A name added to one of these three tables becomes holdable and enters the matcher.
// holdableTools() copies the tables once, so its first call has to come after these globals are
// built.
const std::set<std::string, std::less<>> commandTools = {"run_command", "send_command_input"};
const std::set<std::string, std::less<>> executionTools = {"execute_browser_javascript", "call_mcp_tool",
                                                           "notebook_execution"};
// Only names in this table can escape holding under the risky scope, by way of
// editStaysInProject().
const std::set<std::string, std::less<>> editTools = {
    "write_file", "write_to_file", "edit_file", "replace_file_content", "multi_replace_file_content",
    "sed_file",   "notebook_edit"};

bool isControl(char32_t scalar) {
    return sys::isControlOrFormat(scalar) || scalar == 0x2028 || scalar == 0x2029;
}

bool isHorizontalBlank(char32_t scalar) {
    return scalar == U' ' || scalar == U'\t';
}

bool matchesProtected(const std::string& pattern, const std::string& path) {
    try {
        const sys::Regex regex = sys::Regex::compile(pattern, sys::RegexOptions{.caseInsensitive = true});
        // Anything but a definite noMatch counts as protected, so a search that ends without an
        // answer leads to holding.
        return regex.search(path).outcome != sys::RegexOutcome::noMatch;
    } catch (const sys::RegexSyntaxError&) {
        // A pattern that cannot be read protects nothing it could name; holding is the safe side.
        return true;
    }
}

bool editStaysInProject(const Call& call, const Surroundings& surroundings) {
    const std::optional<std::string> target = editTarget(call.toolInput);
    if (!target) return false;
    // The resolver must be set: calling an empty std::function throws.
    const std::optional<std::string> resolved = surroundings.resolve(*target);
    if (!resolved) return false;
    for (const std::string& pattern : surroundings.protectedPatterns) {
        // Both spellings are tested because a link can have a protected name itself or lead to a
        // protected file under a harmless name.
        if (matchesProtected(pattern, *target) || matchesProtected(pattern, *resolved)) return false;
    }
    for (const std::string& path : {*target, *resolved}) {
        if (surroundings.riskClassifier.fileFindings(path, std::nullopt, std::nullopt,
                                                     surroundings.protectedPatterns))
            return false;
    }
    // A workspace at the home folder or above it is too wide to count as a project. With home
    // /home/u the list is /home, / and /home/u, so a workspace /home/u exempts nothing while
    // /home/u/app still can.
    std::vector<std::string> excluded = ancestorPaths(sys::standardizePath(surroundings.homePath));
    excluded.push_back(sys::standardizePath(surroundings.homePath));
    for (const std::string& workspace : call.workspacePaths) {
        // An unusable workspace is skipped instead of ending the check, since a later one may
        // still contain the target.
        if (workspace.empty() || workspace.front() != '/') continue;
        const std::optional<std::string> root = surroundings.resolve(workspace);
        if (!root) continue;
        if (std::find(excluded.begin(), excluded.end(), sys::standardizePath(*root)) != excluded.end())
            continue;
        // Both sides are resolved, so a link inside the project that leads out of it does not pass
        // as an edit in the project.
        if (pathIsInside(*resolved, *root)) return true;
    }
    return false;
}

}  // namespace

const std::vector<std::string>& holdableTools() {
    static const std::vector<std::string> tools = [] {
        std::vector<std::string> all;
        for (const auto* table : {&commandTools, &executionTools, &editTools})
            all.insert(all.end(), table->begin(), table->end());
        // Each set is sorted but the three joined together are not, and the binary search in
        // shouldHold() needs one order over the whole list.
        std::sort(all.begin(), all.end());
        return all;
    }();
    return tools;
}

const std::string& hookMatcher() {
    // The names go in unescaped, which works because they consist of lower-case letters and
    // underscores; a name with a regex character would change the pattern.
    static const std::string matcher = fmt::format("^({})$", fmt::join(holdableTools(), "|"));
    return matcher;
}

Scope Scope::fromSettings(const std::optional<std::string>& scope,
                          const std::optional<std::string>& heldTools) {
    const std::string chosen = scope ? sys::trimmed(*scope, isHorizontalBlank) : std::string();
    // The comparison is case-sensitive, so "AllChanges" ends up as risky.
    if (chosen == "allChanges") return Scope{AllChanges{}};
    if (chosen != "custom") return Scope{Risky{}};
    // If no list is given the tools stay empty, and shouldHold() then holds nothing at all.
    Custom custom;
    if (heldTools) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = heldTools->find(',', start);
            const std::string entry = sys::trimmed(
                std::string_view(*heldTools)
                    .substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            // Empty entries are dropped: "run_command,,sed_file," yields run_command and sed_file.
            if (!entry.empty()) custom.tools.push_back(entry);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return Scope{std::move(custom)};
}

bool shouldHold(const Call& call, const Surroundings& surroundings) {
    const std::vector<std::string>& holdable = holdableTools();
    // This comes before the scope, so a custom list cannot hold a tool that is in none of the
    // tables.
    if (!std::binary_search(holdable.begin(), holdable.end(), call.toolName)) return false;
    if (const auto* custom = std::get_if<Scope::Custom>(&surroundings.scope.value))
        return std::find(custom->tools.begin(), custom->tools.end(), call.toolName) != custom->tools.end();
    if (std::holds_alternative<Scope::AllChanges>(surroundings.scope.value)) return true;
    if (!isEditTool(call.toolName)) return true;
    return !editStaysInProject(call, surroundings);
}

std::optional<std::string> editTarget(const std::optional<nlohmann::json>& toolInput) {
    if (!toolInput || !toolInput->is_object()) return std::nullopt;
    const auto found = toolInput->find("Path");
    if (found == toolInput->end() || !found->is_string()) return std::nullopt;
    const auto& path = found->get_ref<const std::string&>();
    if (path.empty() || path.front() != '/' || containsControlCharacters(path)) return std::nullopt;
    return path;
}

bool isEditTool(std::string_view toolName) {
    return editTools.contains(toolName);
}

bool containsControlCharacters(std::string_view text) {
    bool found = false;
    sys::forEachScalar(text, [&found](char32_t scalar) { found = found || isControl(scalar); });
    return found;
}

// A backslash already in the text is not doubled, so the result is for reading and cannot be
// turned back reliably.
std::string visibleText(std::string_view text) {
    std::string out;
    sys::forEachScalar(text, [&out](char32_t scalar) {
        if (scalar == U'\t') {
            out += "\\t";
        } else if (scalar == U'\r') {
            out += "\\r";
        } else if (scalar == U'\n') {
            out += "\\n";
        } else if (isControl(scalar)) {
            out += fmt::format("\\u{{{:X}}}", static_cast<std::uint32_t>(scalar));
        } else {
            sys::appendUtf8(out, scalar);
        }
    });
    return out;
}

std::optional<std::string> resolvedPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::optional<ResolvedPath> resolved = resolvePath(path);
    if (!resolved) return std::nullopt;
    return std::move(resolved->path);
}

// The slash added to the root stops /a/app from claiming /a/application. Root "/" already ends in
// one, and "//" would match no ordinary path. Nothing is normalised here, so callers pass paths
// without ".." parts or a trailing slash.
bool pathIsInside(std::string_view path, std::string_view root) {
    if (path == root) return true;
    const std::string prefix = root == "/" ? std::string("/") : std::string(root) + "/";
    return path.starts_with(prefix);
}

// Needs an absolute path or an empty one, because the loop ends through the slash at index 0.
// /home/u gives /home, then /.
std::vector<std::string> ancestorPaths(std::string_view path) {
    std::vector<std::string> ancestors;
    std::string current(path);
    while (current.size() > 1) {
        const std::size_t slash = current.find_last_of('/');
        current = slash == 0 ? std::string("/") : current.substr(0, slash);
        ancestors.push_back(current);
    }
    return ancestors;
}

}  // namespace glim::agy::AntigravityHoldPolicy
