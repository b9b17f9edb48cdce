/*
 * Resolves a path from the root with two lists: a queue of components still to visit and a stack
 * of those settled. Each name is pushed and inspected at its full path; a link is popped again and
 * its destination's components go to the front of the queue, so links inside destinations are met
 * the same way.
 */
#include "GlimCore/Risk/ResolvedPath.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"

#include <algorithm>
#include <deque>
#include <variant>

namespace glim {
namespace {

std::vector<std::string> components(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty stretches are dropped: "//a/b/" gives "a" and "b".
    while (start <= text.size()) {
        const std::size_t slash = std::min(text.find('/', start), text.size());
        if (slash > start) parts.emplace_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}

struct NotALink {};
struct Link {
    std::string destination;
};
struct Uninspectable {};

std::variant<NotALink, Link, Uninspectable> inspect(const std::string& candidate) {
    try {
        const std::optional<sys::PathInfo> info = sys::lstat(candidate);
        if (!info || info->type != sys::FileType::symlink) return NotALink{};
        // A link replaced between the two calls is as unknown as one we could not read.
        return Link{sys::readlink(candidate)};
    } catch (const sys::SystemError&) {
        return Uninspectable{};
    }
}

}  // namespace

std::optional<ResolvedPath> resolvePath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;

    const std::vector<std::string> initial = components(path);
    std::deque<std::string> queue(initial.begin(), initial.end());
    std::vector<std::string> resolved;
    ResolvedPath result;
    int linkCount = 0;

    while (!queue.empty()) {
        std::string component = std::move(queue.front());
        queue.pop_front();
        if (component == ".") continue;
        // Earlier links are already replaced here, so with /a/l leading to /x/y, "/a/l/.." gives
        // /x, not /a. At the root it changes nothing.
        if (component == "..") {
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }

        resolved.push_back(std::move(component));
        std::string candidate = joined(resolved);
        const auto inspected = inspect(candidate);
        if (std::holds_alternative<Uninspectable>(inspected)) return std::nullopt;
        if (const Link* link = std::get_if<Link>(&inspected)) {
            // A relative destination starts from the link's directory: for /a/l to "../b" with "c"
            // still queued, the stack becomes [a] and the queue [.., b, c], giving /b/c.
            resolved.pop_back();
            result.linksMet.push_back(std::move(candidate));
            // Ends link cycles: the 40th link is still followed, the 41st gives up.
            if (++linkCount > maximumFollowedLinks) return std::nullopt;
            if (link->destination.starts_with('/')) resolved.clear();
            const std::vector<std::string> parts = components(link->destination);
            queue.insert(queue.begin(), parts.begin(), parts.end());
        }
    }

    result.path = joined(resolved);
    return result;
}

}  // namespace glim
