#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GlimSystem/Time/Date.hpp"

namespace glim::agy {

// What agy says about itself (its version and the account's models), probed once at construction
// within 5 seconds and kept in "antigravity-agy.json", keyed by the executable's identity on disk.
struct AgyFacts {
    // Saved facts this young are reused; older ones only when settled.
    static constexpr double recentSeconds = 600;
    static constexpr double probeSeconds = 5;

    std::optional<std::string> version{};
    std::vector<std::string> models{};

    // An outdated or unreadable version, or a supported one with models: nothing to ask again.
    bool isSettled() const;

    // The saved facts when the executable is the same file and they are settled or recent, else a
    // probe, saved when the executable's identity is known. Blocks for about 5 seconds at most.
    static AgyFacts load(const std::optional<std::string>& agy,
                         const std::map<std::string, std::string>& environment, const std::string& factsPath,
                         Date now);

    // "<resolved path>|<inode>|<size>|<seconds>.<nanoseconds>" of the executable.
    static std::optional<std::string> identityKey(const std::string& agy);

    // agy --version and agy models, together, within the limit.
    static AgyFacts probe(const std::string& agy, const std::map<std::string, std::string>& environment,
                          double limitSeconds);

    bool operator==(const AgyFacts&) const = default;
};

}  // namespace glim::agy
