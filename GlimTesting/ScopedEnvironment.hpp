#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace glim::testing {

// Sets and unsets process environment variables for one test and puts back what was there when it
// ends, in reverse order, so setting one name twice still restores the original.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
            if (saved->second) {
                ::setenv(saved->first.c_str(), saved->second->c_str(), 1);
            } else {
                ::unsetenv(saved->first.c_str());
            }
        }
    }

    ScopedEnvironment& set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }

    ScopedEnvironment& unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
        return *this;
    }

    // HOME becomes `home` and every variable that moves the program's own or the XDG directories
    // is cleared, so that nothing a test does can reach the real home directory.
    ScopedEnvironment& isolateHome(const std::string& home) {
        set("HOME", home);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR", "GLIMAGENTS_CONFIG", "GLIMAGENTS_STATE_DIR"}) {
            unset(name);
        }
        return *this;
    }

private:
    void remember(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace glim::testing
