// Apart from the other path helpers: the password database is a lookup that a statically linked
// program must not make, and whatever needs none of this then links none of it.
#include "GlimSystem/Files/Paths.hpp"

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

std::optional<std::string> userHome(const std::string& name) {
    return homeFromPasswordDatabase([&name](passwd* entry, char* buffer, std::size_t size, passwd** result) {
        return ::getpwnam_r(name.c_str(), entry, buffer, size, result);
    });
}

}  // namespace

std::optional<std::string> accountHomeDirectory() {
    const uid_t uid = ::getuid();
    return homeFromPasswordDatabase([uid](passwd* entry, char* buffer, std::size_t size, passwd** result) {
        return ::getpwuid_r(uid, entry, buffer, size, result);
    });
}

std::optional<std::string> homeDirectory(const char* homeVariable) {
    if (homeVariable != nullptr && homeVariable[0] == '/') return std::string(homeVariable);
    std::optional<std::string> account = accountHomeDirectory();
    if (account && account->starts_with('/')) return account;
    return std::nullopt;
}

std::string expandTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') return std::string(path);
    const std::size_t slash = path.find('/');
    const std::string_view name =
        path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    const std::optional<std::string> home =
        name.empty() ? homeDirectory(std::getenv("HOME")) : userHome(std::string(name));
    if (!home) return std::string(path);
    // A home of "/" must not turn "~/x" into "//x".
    if (*home == "/" && !rest.empty()) return std::string(rest);
    return *home + std::string(rest);
}

}  // namespace glim::sys
