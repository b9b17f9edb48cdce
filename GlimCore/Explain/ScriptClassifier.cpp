/*
 * Sorts a shell command into embedded script, script file or no script. classify trims the text
 * and tries the specific shapes first: heredoc, inline flag, control flow, then a script path,
 * which is looked for in the repository, the temporary directories and the set of written files.
 * What none of them claims goes to fallback, which judges by command count and length. The first
 * hit returns, so the order of the steps decides the label. Commands are only matched as text
 * here, not run.
 */
#include <cstdlib>

#include <array>
#include <memory>
#include <optional>

#include "GlimCore/Explain/ScriptPattern.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"
#include "GlimCore/Explain/TextPieces.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {
namespace {

// Compiled once per process; a Regex may be used from many threads at once.
struct Patterns {
    // Matched against the first line alone. Group 1 is the interpreter, group 2 the quote that
    // must close as it opened, group 3 the delimiter; callers read groups by number, so a new
    // capture would shift them. `python3 - <<'EOF'` passes, `python3 x.py <<EOF` does not.
    ScriptPattern heredoc{
        R"re(^\s*(?:(?:\S*/)?env\s+)?(?:\S*/)?(python(?:3(?:\.[0-9]+)?)?|node|ruby|perl|bash|sh|zsh)\s+(?:-\s*)?<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\2\s*$)re"};
    // Group 2 is the flag, group 3 a single-quoted body and group 4 a double-quoted one. The
    // double-quoted form admits no dollar sign, backquote or backslash, because the shell could
    // change such a text before the interpreter sees it.
    ScriptPattern inlineScript{
        R"re(^\s*(?:(?:\S*/)?env\s+)?(?:\S*/)?(python(?:3(?:\.[0-9]+)?)?|node|ruby|perl|bash|sh|zsh)\s+(-[A-Za-z]*[ce][A-Za-z]*)\s+(?:'([^']*)'|\"([^\"$`\\]*)\")\s*$)re"};
    ScriptPattern controlFlow{R"re(^\s*(?:if|for|while|until|case|function)\s+)re"};
    // Skips options before the path, those of the --import family together with their value.
    // --eval and --print are not skipped, as the word after them would be code and not a path.
    // Groups 2 to 4 are the path in double quotes, in single quotes or bare.
    ScriptPattern scriptRun{
        R"re(^\s*(?:(?:\S*/)?env\s+)?(?:\S*/)?(python(?:3(?:\.[0-9]+)?)?|node|ruby|perl|bash|sh|zsh|tsx|ts-node|bun)(?:\s+(?:(?:--import|--loader|--experimental-loader|--require|-r)(?:\s+|=)[A-Za-z0-9_@./:-]+|--(?!eval\b|print\b)[A-Za-z][A-Za-z0-9-]*(?:=[A-Za-z0-9_@./:,-]+)?|-[uBOEsSI]+))*\s+(?:\"([^\"$`\\]+)\"|'([^']+)'|([A-Za-z0-9_./-]+))(?=\s|$))re"};
    ScriptPattern shellWrapper{
        R"re(^\s*(?:(?:\S*/)?env\s+)?(?:\S*/)?(?:bash|sh|zsh)\s+-[A-Za-z]*c[A-Za-z]*\s+(?:'([^']*)'|\"([^\"$`\\]*)\")\s*$)re"};
    // The assignment pattern repeated: one engine pass strips every leading assignment, where
    // matching one and cutting it off each time would convert the rest of a long command anew for
    // every assignment. Each round is atomic and the repetition possessive, as a fresh match on
    // the cut text would be: it keeps the first way each assignment matches and never gives one
    // back.
    ScriptPattern leadingAssignments{
        R"re(^(?>\s*[A-Za-z_][A-Za-z0-9_]*=(?:'[^']*'|\"[^\"$`\\]*\"|[^\s'\"$`\\;|&<>()]*)\s+)*+)re"};
};

// C++ initializes a function-local static once, even when several threads reach it together.
const Patterns& patterns() {
    static const Patterns shared;
    return shared;
}

constexpr std::array<std::string_view, 6> controlWords{"if", "for", "while", "until", "case", "function"};

// Steps by whole scalars, so Unicode whitespace longer than a byte also ends the word and the cut
// never falls inside a character.
std::string_view firstWord(std::string_view command) {
    for (std::size_t offset = 0; offset < command.size();) {
        const sys::DecodedScalar decoded = sys::decodeScalar(command, offset);
        if (sys::isWhitespaceOrNewline(decoded.scalar)) return command.substr(0, offset);
        offset += decoded.length;
    }
    return command;
}

bool isBlank(std::string_view text) {
    return sys::trimmed(text).empty();
}

// The slash keeps prefix tests on folder borders: "/tmp" is a prefix of "/tmpfiles/a.sh", "/tmp/"
// is not.
std::string withTrailingSlash(std::string path) {
    if (!path.ends_with('/')) path += '/';
    return path;
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    for (const std::string_view part : sys::pathComponents(path)) parts.emplace_back(part);
    return parts;
}

std::optional<std::string> localPath(const std::optional<sys::Url>& location) {
    if (!location) return std::nullopt;
    return sys::pathFromFileURL(location->text());
}

std::optional<ScriptSource::Embedded> heredoc(const std::vector<std::string_view>& lines) {
    if (lines.size() < 3) return std::nullopt;
    const auto match = patterns().heredoc.firstMatch(lines[0]);
    if (!match) return std::nullopt;
    const std::string delimiter = ScriptPattern::group(*match, 3);
    for (std::size_t index = 1; index < lines.size(); ++index) {
        if (lines[index] != delimiter) continue;
        // A delimiter right after the opening line leaves no body.
        if (index < 2) return std::nullopt;
        const std::string_view first = lines[1];
        const std::string_view last = lines[index - 1];
        // The lines are views into one text, so the span from the start of the first to the end of
        // the last takes in the newlines between them without a copy.
        const std::string_view body(first.data(),
                                    static_cast<std::size_t>(last.data() + last.size() - first.data()));
        if (isBlank(body)) return std::nullopt;
        const std::string interpreter = ScriptPattern::group(*match, 1);
        if (interpreter.starts_with("python")) return ScriptSource::Embedded{"Python heredoc"};
        if (interpreter == "node") return ScriptSource::Embedded{"Node heredoc"};
        return ScriptSource::Embedded{"Shell heredoc"};
    }
    return std::nullopt;
}

std::optional<ScriptSource::Embedded> inlineScript(std::string_view command) {
    const auto match = patterns().inlineScript.firstMatch(command);
    if (!match) return std::nullopt;
    const std::string interpreter = ScriptPattern::group(*match, 1);
    const std::string flag = ScriptPattern::group(*match, 2);
    std::string body = ScriptPattern::group(*match, 3);
    if (body.empty()) body = ScriptPattern::group(*match, 4);
    if (isBlank(body)) return std::nullopt;
    // The flag must be exactly "-c": "-ic" fits the pattern but gives nullopt, which leaves the
    // command to the later steps of classify.
    if (interpreter.starts_with("python"))
        return flag == "-c" ? std::optional(ScriptSource::Embedded{"Python inline script"}) : std::nullopt;
    if (interpreter == "node")
        return flag == "-e" ? std::optional(ScriptSource::Embedded{"Node inline script"}) : std::nullopt;
    if (interpreter == "ruby" || interpreter == "perl")
        return flag == "-e" ? std::optional(ScriptSource::Embedded{"Shell script"}) : std::nullopt;
    // A shell's flag may be a cluster such as "-lc", but the body has to be compound, so `bash -c
    // 'ls'` is left to the later steps.
    if (flag.find('c') != std::string::npos && ScriptSource::isCompound(body))
        return ScriptSource::Embedded{"Shell script"};
    return std::nullopt;
}

std::optional<std::string> scriptPath(std::string_view command) {
    const std::string target = ScriptSource::runTarget(command);
    const auto match = patterns().scriptRun.firstMatch(target);
    if (!match) return std::nullopt;
    std::string path;
    for (std::size_t group = 2; group <= 4 && path.empty(); ++group)
        path = ScriptPattern::group(*match, group);
    // The bare-path group also accepts dashes: for `node -p 1` it captures "-p", which is an
    // option and not a file.
    if (path.empty() || path.starts_with('-')) return std::nullopt;
    // Refused before any path is standardized, so even "sub/../a.sh", which would stay inside the
    // folder, gives nullopt.
    for (const std::string_view part : sys::pathComponents(path)) {
        if (part == "..") return std::nullopt;
    }
    return path;
}

// nullopt means the path could not be placed in the repository and lets classify try
// temporaryOrWrittenFile; NoScript is a result and ends the search.
std::optional<ScriptSource::Classification> repositoryFile(const std::string& path,
                                                           const std::optional<sys::Url>& repositoryRoot,
                                                           const std::optional<sys::Url>& workingDirectory) {
    const std::optional<std::string> rootPath = localPath(repositoryRoot);
    const std::optional<std::string> workingPath = localPath(workingDirectory);
    const bool absolute = path.starts_with('/');
    if (!rootPath || (!absolute && !workingPath)) return std::nullopt;

    const std::string root = sys::standardizePath(*rootPath);
    const std::string rootPrefix = withTrailingSlash(root);
    // The working directory must lie within the root even when the path is absolute. With root /r
    // and working directory /r/sub, "a.sh" becomes /r/sub/a.sh and the parts are "sub" and "a.sh".
    const std::string base = workingPath ? sys::standardizePath(*workingPath) : root;
    if (base != root && !base.starts_with(rootPrefix)) return std::nullopt;
    const std::string candidate = sys::standardizePath(absolute ? path : base + "/" + path);
    if (!candidate.starts_with(rootPrefix)) return std::nullopt;

    std::vector<std::string> parts = components(std::string_view(candidate).substr(rootPrefix.size()));
    if (parts.empty()) return ScriptSource::NoScript{};
    return ScriptSource::File{path, fileLocation(root), std::move(parts), false};
}

// Takes absolute paths only. The temporary directories are tried before writtenFiles, and a
// written file found outside them gets its parts counted from "/". The last field of File is true
// for both, where repositoryFile sets false.
std::optional<ScriptSource::Classification> temporaryOrWrittenFile(
    const std::string& path, const std::set<std::string>& writtenFiles) {
    if (!path.starts_with('/')) return std::nullopt;
    const std::string candidate = sys::standardizePath(path);
    for (const ScriptSource::TemporaryDirectory& directory : ScriptSource::temporaryDirectories()) {
        const std::string prefix = withTrailingSlash(directory.path);
        if (!candidate.starts_with(prefix)) continue;
        std::vector<std::string> parts = components(std::string_view(candidate).substr(prefix.size()));
        if (parts.empty()) return ScriptSource::NoScript{};
        return ScriptSource::File{path, directory.location, std::move(parts), true};
    }
    for (const std::string& written : writtenFiles) {
        if (sys::standardizePath(written) != candidate) continue;
        std::vector<std::string> parts = components(candidate);
        if (parts.empty()) return ScriptSource::NoScript{};
        return ScriptSource::File{path, fileLocation("/"), std::move(parts), true};
    }
    return std::nullopt;
}

// Agents write scripts a command a line, so control flow may start on any line, not only the first.
bool hasControlFlowLine(const std::vector<std::string_view>& lines) {
    for (const std::string_view line : lines) {
        if (patterns().controlFlow.firstMatch(line)) return true;
    }
    return false;
}

// Text of several lines with two or more commands is a script whatever its length. A single line
// needs three commands to be a chain, so one with two gives NoScript unless it is long.
ScriptSource::Classification fallback(std::string_view command) {
    const bool severalLines = command.find('\n') != std::string_view::npos;
    if (severalLines && ShellCommand::commands(command).size() >= 2)
        return ScriptSource::Embedded{"Shell script"};
    // A cluster takes at least one byte, so a shorter text need not be counted.
    if (command.size() >= ScriptSource::longCommandLength &&
        sys::graphemeCount(command) >= ScriptSource::longCommandLength) {
        return ScriptSource::Embedded{"Long command"};
    }
    if (!severalLines && ShellCommand::commands(command).size() >= 3)
        return ScriptSource::Embedded{"Command chain"};
    return ScriptSource::NoScript{};
}

}  // namespace

ScriptSource::Classification ScriptSource::classify(std::string_view command,
                                                    const std::optional<sys::Url>& repositoryRoot,
                                                    const std::optional<sys::Url>& workingDirectory,
                                                    const std::set<std::string>& writtenFiles) {
    // Both tests come before the patterns and the shell parsing, which therefore work on text of
    // bounded size.
    if (command.size() > maximumCommandBytes || command.find('\0') != std::string_view::npos)
        return NoScript{};
    // Match offsets refer to valid text; commands arrive in JSON and so are valid already.
    const std::string trimmed =
        sys::trimmed(sys::isValidUtf8(command) ? command : sys::decodeUtf8Lossy(command));
    if (trimmed.empty()) return NoScript{};

    // The pieces point into `trimmed`, which must stay alive and unchanged while they are used.
    const std::vector<std::string_view> lines = piecesBetween(trimmed, '\n');
    if (auto embedded = heredoc(lines)) return *embedded;
    if (auto embedded = inlineScript(trimmed)) return *embedded;
    if (isCompound(trimmed) && hasControlFlowLine(lines)) return Embedded{"Shell script"};
    if (const std::optional<std::string> path = scriptPath(trimmed)) {
        // A path that neither lookup can place is not the end: the command still goes to fallback
        // and may count as long or as a chain.
        if (auto file = repositoryFile(*path, repositoryRoot, workingDirectory)) return *file;
        if (auto file = temporaryOrWrittenFile(*path, writtenFiles)) return *file;
    }
    return fallback(trimmed);
}

ScriptSource::Candidate ScriptSource::hasScript(std::string_view command,
                                                const std::optional<sys::Url>& repositoryRoot,
                                                const std::optional<sys::Url>& workingDirectory,
                                                const std::set<std::string>& writtenFiles) {
    const Classification classification = classify(command, repositoryRoot, workingDirectory, writtenFiles);
    if (std::holds_alternative<Embedded>(classification)) return Candidate::embedded;
    // Files from a temporary directory or from writtenFiles give this answer too.
    if (std::holds_alternative<File>(classification)) return Candidate::repositoryFile;
    return Candidate::none;
}

// True when some command begins with a control word, or when the text has a newline and more than
// one command. Two plain commands on one line are thus not compound.
bool ScriptSource::isCompound(std::string_view text) {
    const std::vector<std::string> commands = ShellCommand::commands(text);
    for (const std::string& command : commands) {
        const std::string_view word = firstWord(command);
        for (const std::string_view control : controlWords) {
            if (word == control) return true;
        }
    }
    return text.find('\n') != std::string_view::npos && commands.size() > 1;
}

// Unwraps at most one shell layer and then drops leading assignments: `bash -c 'A=1 node x.js'`
// gives `node x.js`.
std::string ScriptSource::runTarget(std::string_view text) {
    std::string target(text);
    if (const auto wrapper = patterns().shellWrapper.firstMatch(text)) {
        std::string inner = ScriptPattern::group(*wrapper, 1);
        if (inner.empty()) inner = ScriptPattern::group(*wrapper, 2);
        inner = sys::trimmed(inner);
        // A wrapper around several commands comes back whole, since no single one of them is the
        // target.
        if (inner.find('\n') != std::string::npos || ShellCommand::commands(inner).size() != 1) return target;
        target = std::move(inner);
    }
    // The pattern may repeat zero times, so without assignments the match is empty and nothing is
    // erased.
    if (const auto assignments = patterns().leadingAssignments.firstMatch(target))
        target.erase(0, assignments->whole.text.size());
    return target;
}

// Lists each directory that resolves under its given and its resolved spelling with one shared
// location, so where /tmp links to /private/tmp a path written either way is found. Entries may
// repeat, which does no harm as the search takes the first that fits.
std::vector<ScriptSource::TemporaryDirectory> ScriptSource::temporaryDirectories() {
    const char* environment = std::getenv("TMPDIR");
    const std::array<std::string, 3> candidates{"/tmp", "/private/tmp", environment ? environment : "/tmp"};
    std::vector<TemporaryDirectory> directories;
    for (std::string candidate : candidates) {
        if (candidate.empty()) continue;
        // Drops one trailing slash but leaves "/" as it is.
        if (candidate.size() > 1 && candidate.ends_with('/')) candidate.pop_back();
        const std::optional<std::string> resolved = sys::realpathIfAny(candidate);
        if (!resolved) continue;
        const std::string& resolvedPath = *resolved;
        const sys::Url location = fileLocation(resolvedPath);
        directories.push_back({candidate, location});
        if (resolvedPath != candidate) directories.push_back({resolvedPath, location});
    }
    return directories;
}

}  // namespace glim
