#include "GlimSystem/Files/Paths.hpp"

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

namespace glim::sys {
namespace {

// getpw*_r with a buffer grown on ERANGE; nullopt when the entry is missing or unreadable.
template <typename Lookup>
std::optional<std::string> homeFromPasswordDatabase(Lookup lookup) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        struct passwd entry {};
        struct passwd* result = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] == '\0') {
            return std::nullopt;
        }
        return std::string(result->pw_dir);
    }
}

std::optional<std::string> currentUserHome() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return std::string(home);
    const uid_t uid = ::getuid();
    return homeFromPasswordDatabase([uid](passwd* entry, char* buffer, std::size_t size, passwd** result) {
        return ::getpwuid_r(uid, entry, buffer, size, result);
    });
}

std::optional<std::string> userHome(const std::string& name) {
    return homeFromPasswordDatabase([&name](passwd* entry, char* buffer, std::size_t size, passwd** result) {
        return ::getpwnam_r(name.c_str(), entry, buffer, size, result);
    });
}

}  // namespace

std::string expandTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') return std::string(path);
    const std::size_t slash = path.find('/');
    const std::string_view name =
        path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    const std::optional<std::string> home = name.empty() ? currentUserHome() : userHome(std::string(name));
    if (!home) return std::string(path);
    // A home of "/" must not turn "~/x" into "//x".
    if (*home == "/" && !rest.empty()) return std::string(rest);
    return *home + std::string(rest);
}

std::string standardizePath(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
                continue;
            }
            if (absolute) continue;
        }
        components.push_back(component);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) result.push_back('/');
        result.append(components[i]);
    }
    return result.empty() ? "." : result;
}

std::string parentDirectory(std::string_view path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const std::size_t slash = path.substr(0, end).rfind('/');
    if (slash == std::string_view::npos) return ".";
    std::size_t parentEnd = slash;
    while (parentEnd > 0 && path[parentEnd - 1] == '/') --parentEnd;
    return parentEnd == 0 ? "/" : std::string(path.substr(0, parentEnd));
}

std::vector<std::string_view> pathComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

bool isPathInside(std::string_view path, std::string_view root) {
    const std::vector<std::string_view> pathParts = pathComponents(path);
    const std::vector<std::string_view> rootParts = pathComponents(root);
    return rootParts.size() <= pathParts.size() &&
           std::equal(rootParts.begin(), rootParts.end(), pathParts.begin());
}

}  // namespace glim::sys
