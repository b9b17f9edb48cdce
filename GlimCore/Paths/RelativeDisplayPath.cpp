/*
 * Shortens a path for display by comparing it, component by component, with a root folder. The
 * path is first made absolute, then both sides are standardized so that they compare in the same
 * form. The shared leading components are dropped, what is left of the root turns into ".." steps,
 * and the rest of the path follows. A path that leaves the root is first offered to
 * abbreviateHome, and the ".." form is used when that changes nothing.
 */
#include "GlimCore/Paths/RelativeDisplayPath.hpp"

#include <algorithm>
#include <vector>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimSystem/Files/Paths.hpp"

namespace glim {
namespace {

// A missing URL and one that gives no file path both end as nullopt, so the caller handles them
// alike.
std::optional<std::string> localPath(const std::optional<sys::Url>& url) {
    if (!url) return std::nullopt;
    return sys::pathFromFileURL(url->text());
}

// The components of an absolute path; the root "/" itself is left out, as both sides share it.
std::vector<std::string_view> components(std::string_view standardizedPath) {
    // The views point into the argument's characters, so that string must outlive the result.
    // Empty components are skipped: "/a//b/" gives "a" and "b".
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < standardizedPath.size()) {
        std::size_t slash = standardizedPath.find('/', start);
        if (slash == std::string_view::npos) slash = standardizedPath.size();
        if (slash > start) result.push_back(standardizedPath.substr(start, slash - start));
        start = slash + 1;
    }
    return result;
}

}  // namespace

std::string relativeDisplayPath(std::string_view path, const std::optional<sys::Url>& workingDirectory,
                                const std::optional<sys::Url>& repositoryRoot, std::string_view home) {
    const std::optional<std::string> directory = localPath(workingDirectory);
    const std::optional<std::string> repository = localPath(repositoryRoot);
    // A repository URL that gives no local path falls back to the working directory.
    const std::optional<std::string>& root = repository ? repository : directory;
    // "~/.ssh/id_ed25519" names a home, not a folder of the working directory; it reads best as written.
    if (!root || path.starts_with('~')) return std::string(path);

    // The base for a relative path can differ from the root. With the directory /r/src and the
    // root /r, "a.c" becomes /r/src/a.c and is shown as "src/a.c".
    const std::string& base = directory ? *directory : *root;
    const std::string resolved = path.starts_with('/') ? std::string(path) : base + "/" + std::string(path);
    const std::string standardizedPath = sys::standardizePath(resolved);
    const std::string standardizedRoot = sys::standardizePath(*root);
    const std::vector<std::string_view> pathComponents = components(standardizedPath);
    const std::vector<std::string_view> rootComponents = components(standardizedRoot);

    // Passing both ends lets the comparison stop at the shorter list. Comparing whole components
    // keeps /r/app from matching /r/apple.
    const auto [rootRest, pathRest] = std::mismatch(rootComponents.begin(), rootComponents.end(),
                                                    pathComponents.begin(), pathComponents.end());
    std::string result;
    auto append = [&](std::string_view component) {
        if (!result.empty()) result += '/';
        result += component;
    };
    // Components left in the root mean that the path lies outside it. Unchanged text from
    // abbreviateHome means that it is not in the home either: /srv/lib/x under the root /srv/app
    // then becomes "../lib/x".
    if (rootRest != rootComponents.end()) {
        const std::string fromHome = abbreviateHome(standardizedPath, home);
        if (fromHome != standardizedPath) return fromHome;
    }
    for (auto it = rootRest; it != rootComponents.end(); ++it) append("..");
    for (auto it = pathRest; it != pathComponents.end(); ++it) append(*it);
    return result.empty() ? "." : result;
}

std::string relativeDisplayPath(std::string_view path, const std::optional<sys::Url>& workingDirectory,
                                const std::optional<sys::Url>& repositoryRoot) {
    return relativeDisplayPath(path, workingDirectory, repositoryRoot, homeDirectoryPath());
}

}  // namespace glim
