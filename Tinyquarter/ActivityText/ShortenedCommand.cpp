/*
 * Shortens a command for display by dropping a leading change into the session's folder and
 * cutting that folder's path from the rest. The session's folder is the repository root when there
 * is one, else the working directory. The leading cd is handled first, as its directory must still
 * be a full path to be compared.
 */
#include "Tinyquarter/ActivityText/ShortenedCommand.hpp"

#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <string_view>

namespace glim::app {
namespace {

// Standardised while still escaped, so an escaped slash never becomes a component.
std::string folderPath(const sys::Url& url) {
    const std::string standardized = sys::standardizePath(url.path);
    // A path that cannot be decoded is used in its escaped form.
    return sys::percentDecode(standardized).value_or(standardized);
}

const sys::Regex& leadingChangeOfDirectory() {
    // Compiled once, on first use. The three groups hold a directory in double quotes, in single
    // quotes or bare, and just one takes part in a match; "&&" or ";" must follow.
    static const sys::Regex pattern =
        sys::Regex::compile(R"pattern(^\s*cd\s+(?:"([^"]+)"|'([^']+)'|([^\s;&|]+))\s*(?:&&|;)\s*)pattern");
    return pattern;
}

bool beginsAPath(char previous) {
    return std::string_view(" \t\n\r\v\f\"'`=:(;&|<>").find(previous) != std::string_view::npos;
}

// The folder itself, written "/proj/app/", still names a target: it reads "./", not nothing.
bool endsAPath(const std::string& text, std::size_t at) {
    return at == text.size() ||
           std::string_view(" \t\n\r\v\f\"'`;&|)").find(text[at]) != std::string_view::npos;
}

// Cuts the folder where a path begins. With "/proj/app", "cat /proj/app/a.txt" becomes "cat a.txt"
// and "ls /proj/app/" becomes "ls ./", while "/old/proj/app/a.txt" stays whole because a letter
// precedes the match.
std::string withoutFolderPrefix(const std::string& text, const std::string& folder) {
    const std::string prefix = folder + "/";
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(prefix); at != std::string::npos;
         at = text.find(prefix, at + prefix.size())) {
        // A skipped match leaves copied where it was, so its text goes out with the next piece.
        if (at != 0 && !beginsAPath(text[at - 1])) continue;
        out.append(text, copied, at - copied);
        copied = at + prefix.size();
        if (endsAPath(text, copied)) out += "./";
    }
    out.append(text, copied);
    return out;
}

ShortenedCommand withoutLeadingChange(const std::string& command, const std::string& sessionFolder,
                                      const std::string& workingFolder) {
    const sys::RegexResult result = leadingChangeOfDirectory().search(command);
    if (!result.match) return {command, std::nullopt};
    const sys::RegexMatch& match = *result.match;
    const std::string rest = command.substr(match.whole.offset + match.whole.text.size());
    std::string directory;
    for (std::size_t group = 1; group <= 3; ++group) {
        if (auto text = match.group(group)) {
            directory = *text;
            break;
        }
    }
    // A relative directory, or a cd with nothing after it, leaves the command as it is.
    if (rest.empty() || !directory.starts_with("/")) return {command, std::nullopt};
    const std::string path = sys::standardizePath(directory);
    if (path == sessionFolder || path == workingFolder) return {rest, std::nullopt};
    // The added slash keeps "/proj/app2" from counting as inside "/proj/app". For "/proj/app/src"
    // the second value is "src".
    if (sessionFolder != "/" && path.starts_with(sessionFolder + "/")) {
        return {rest, path.substr(sessionFolder.size() + 1)};
    }
    // A directory outside the session's folder stays in the text, so the reader still sees where
    // the command runs.
    return {command, std::nullopt};
}

}  // namespace

ShortenedCommand shortenedCommand(const std::string& command, const sys::Url& workingDirectory,
                                  const std::optional<sys::Url>& repositoryRoot) {
    const std::string sessionFolder = folderPath(repositoryRoot ? *repositoryRoot : workingDirectory);
    const std::string workingFolder = folderPath(workingDirectory);
    // The pattern's offsets refer to the decoded text.
    ShortenedCommand shortened =
        withoutLeadingChange(sys::decodeUtf8Lossy(command), sessionFolder, workingFolder);
    // With "/" as the folder the prefix would be "//", which does not mark paths beneath it.
    if (sessionFolder != "/") shortened.text = withoutFolderPrefix(shortened.text, sessionFolder);
    return shortened;
}

}  // namespace glim::app
