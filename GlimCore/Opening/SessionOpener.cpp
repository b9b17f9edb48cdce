/*
 * Turns a session's location into an action, labels that action and carries it out through the
 * operations it was given. The decision is made first and opens nothing: an editor folder in the
 * action leads to the editor, an application name alone leads to the terminal tab, and neither
 * leads to the file manager. Opening then follows those fields and does not move on from a failed
 * editor or terminal to the file manager. One atomic flag lets a single open run at a time.
 */
#include "GlimCore/Opening/SessionOpener.hpp"

#include "GlimCore/Opening/DesktopOperations.hpp"
#include "GlimCore/Opening/HostApplications.hpp"
#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace glim {

namespace {

std::optional<std::string> localPath(const sys::Url& url) {
    return sys::pathFromFileURL(url.text());
}

// The working directory and the repository root both go through this, so title() can compare them
// as equals. A URL without a local path gives nothing.
std::optional<sys::Url> standardized(const sys::Url& url) {
    std::optional<std::string> path = localPath(url);
    if (!path) return std::nullopt;
    std::optional<std::string> text = sys::fileURL(sys::standardizePath(*path));
    return text ? sys::parseUrl(*text) : std::nullopt;
}

// Splits the path into its non-empty components, so doubled and trailing slashes do not count and
// "/" gives an empty list. Links are resolved first so that two routes to one directory compare
// equal; a path that cannot be resolved is only normalised as text.
std::vector<std::string> resolvedComponents(const std::string& path) {
    std::string resolved;
    try {
        resolved = sys::realpath(path);
    } catch (const Error&) {
        resolved = sys::standardizePath(path);
    }
    std::vector<std::string> components;
    std::size_t start = 0;
    // For "/ab", start 0 finds the slash at 0 and adds nothing, start 1 finds no slash, is clamped
    // to 3 and adds "ab", and start 4 ends the loop.
    while (start <= resolved.size()) {
        std::size_t slash = std::min(resolved.find('/', start), resolved.size());
        if (slash > start) components.push_back(resolved.substr(start, slash - start));
        start = slash + 1;
    }
    return components;
}

// Compares whole components, not text prefixes: "/src/glim2" does not lie in "/src/glim". A
// directory lies in itself, and "/" contains every path. The size test must come first, because
// std::equal would otherwise read past the end of the shorter list.
bool liesIn(const std::string& directory, const std::string& root) {
    std::vector<std::string> inner = resolvedComponents(directory);
    std::vector<std::string> outer = resolvedComponents(root);
    return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// For a sentence the user reads; the folder's name comes from the harness.
std::string folderName(const sys::Url& folder) {
    std::string path = sys::standardizePath(localPath(folder).value_or(folder.path));
    std::size_t slash = path.rfind('/');
    // The root directory is kept as "/", since the part after its slash is empty.
    std::string name = path == "/" || slash == std::string::npos ? path : path.substr(slash + 1);
    return escapeControlCharacters(name, TabsAndLineFeeds::escape);
}

}  // namespace

// The most specific field decides, so a thread link hides the folder wording. "Open repo" appears
// only when the folder to open equals the normalised repository root; with no root the label says
// "folder".
std::string SessionOpener::Action::title() const {
    if (!applicationName) return "Open folder";
    if (editorThreadURL) return "Open thread in " + *applicationName;
    if (editorFolder) {
        std::optional<sys::Url> root =
            location.repositoryRoot ? standardized(*location.repositoryRoot) : std::nullopt;
        return (root == editorFolder ? "Open repo in " : "Open folder in ") + *applicationName;
    }
    return "Open in " + *applicationName;
}

// Only the two editor operations have a default, and the desktop's set is built only when one of
// them is missing. The other operations must be supplied, since they are called without a check.
SessionOpener::SessionOpener(Operations operations) : operations_(std::move(operations)) {
    if (!operations_.openEditorFolder || !operations_.openEditorThread) {
        Operations desktop = DesktopOperations::sessionOperations(DesktopOperations::system());
        if (!operations_.openEditorFolder) operations_.openEditorFolder = std::move(desktop.openEditorFolder);
        if (!operations_.openEditorThread) operations_.openEditorThread = std::move(desktop.openEditorThread);
    }
}

SessionOpener& SessionOpener::shared() {
    static SessionOpener opener(DesktopOperations::sessionOperations(DesktopOperations::system()));
    return opener;
}

SessionOpener::Action SessionOpener::action(const SessionLocation& location) const {
    const std::string application =
        location.host ? location.host->bundleIdentifier : std::string(defaultEditorIdentifier);
    std::optional<std::string> name = location.host ? operations_.hostName(application) : std::nullopt;
    // The answer whenever the editor route is ruled out. With a running host it carries the name
    // and leads to the terminal tab; with no host, or one that is not running, the name is empty
    // and the folder is opened.
    const Action plain{location, name, std::nullopt, std::nullopt};

    const HostApplication* known = hostApplication(application);
    std::optional<std::string> workingDirectory = localPath(location.workingDirectory);
    if (known == nullptr || !known->editor || !workingDirectory) return plain;
    if (location.host) {
        if (!name) return plain;
    } else {
        // Without a recorded host the default editor is offered only for a session with a thread
        // link, and only while that editor runs.
        if (!location.editorThreadURL) return plain;
        name = operations_.hostName(application);
        if (!name) return plain;
    }

    std::optional<sys::Url> folder = standardized(location.workingDirectory);
    if (location.repositoryRoot) {
        std::optional<std::string> root = localPath(*location.repositoryRoot);
        // The root replaces the working directory only if it contains it. For "/src/glim/core",
        // the root "/src/glim" is opened instead, but an unrelated "/src/other" is ignored.
        if (root && liesIn(*workingDirectory, *root)) folder = standardized(*location.repositoryRoot);
    }
    std::optional<sys::Url> thread =
        location.editorThreadURL ? editorThreadLink(*location.editorThreadURL, known->editor->urlScheme)
                                 : std::nullopt;
    // The session may have had a link that editorThreadLink() rejected; with no host either,
    // nothing ties it to the editor.
    if (!location.host && !thread) return plain;
    return Action{location, thread ? known->displayName : *name, folder, thread};
}

SessionOpener::Outcome SessionOpener::open(const Action& action, std::stop_token stop) {
    // exchange() sets the flag and returns its old value in one step, so of two simultaneous
    // callers only one sees false and goes on. The refusal is not reported as a failure.
    if (isOpening_.exchange(true)) return {"opening a session — try again in a moment", false};
    // Created only after the flag was won, so a refused call cannot clear the flag of the running
    // one. The destructor resets it on each return below and also if an operation throws.
    struct Clear {
        std::atomic<bool>& flag;
        ~Clear() { flag = false; }
    } clear{isOpening_};

    const SessionLocation& location = action.location;
    if (action.editorFolder && action.applicationName) {
        const std::string& name = *action.applicationName;
        const std::string editor =
            location.host ? location.host->bundleIdentifier : std::string(defaultEditorIdentifier);
        const std::string folder = folderName(*action.editorFolder);
        // The folder goes before the thread link, and a failure here ends the open without sending
        // the link.
        if (!operations_.openEditorFolder(editor, *action.editorFolder, stop)) {
            return {"could not open " + folder + " in " + name, true};
        }
        if (!action.editorThreadURL) return {"opened " + folder + " in " + name, false};
        if (operations_.openEditorThread(editor, *action.editorThreadURL, stop)) {
            return {"sent thread link to " + name, false};
        }
        return {"could not open thread in " + name, true};
    }
    if (location.host && action.applicationName) {
        const std::string& name = *action.applicationName;
        // If the tab cannot be selected, bringing the application forward is the next best result,
        // and the message leaves finding the session to the user. If that fails too, the
        // application has probably quit since the action was made.
        if (operations_.focusTab(*location.host, stop)) return {"opened session in " + name, false};
        if (operations_.activate(location.host->bundleIdentifier)) {
            return {"opened " + name + " — select the session there", false};
        }
        return {name + " is no longer available — use Open folder", true};
    }
    const std::optional<std::string> folder = localPath(location.workingDirectory);
    if (!folder) return {"could not open folder", true};
    std::error_code error;
    // openFolder is promised an existing directory, so that is checked here. With the error code a
    // missing or unreadable path gives false instead of an exception.
    if (!std::filesystem::is_directory(*folder, error)) {
        return {"could not open folder — " + folderName(location.workingDirectory) + " is not a folder",
                true};
    }
    if (operations_.openFolder(location.workingDirectory, stop)) {
        return {"opened folder " + folderName(location.workingDirectory), false};
    }
    return {"could not open folder", true};
}

std::string SessionOpener::title(const SessionLocation& location) const {
    return action(location).title();
}

SessionOpener::Outcome SessionOpener::open(const SessionLocation& location, std::stop_token stop) {
    return open(action(location), std::move(stop));
}

bool SessionOpener::isOpening() const {
    return isOpening_;
}

std::optional<sys::Url> SessionOpener::editorThreadLink(const sys::Url& link, std::string_view scheme) {
    // The dot admits hosts of the form "publisher.name" and turns away single words such as
    // "file".
    if (link.scheme != "vscode" || !link.host || link.host->find('.') == std::string::npos || link.user ||
        link.port || link.query || link.fragment || link.path.empty()) {
        return std::nullopt;
    }
    // Host and path stay as they are; for the Insiders row only the scheme changes, from "vscode"
    // to "vscode-insiders".
    sys::Url rewritten = link;
    rewritten.scheme = std::string(scheme);
    return rewritten;
}

}  // namespace glim
