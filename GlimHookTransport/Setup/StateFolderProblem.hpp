#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Configuration/Configuration.hpp"

namespace glim::hooks {

// Why the state folder cannot hold what the adapters keep there (their spools under "events" and
// their decision sockets): without it every hook falls back to the harness's own prompt, so the
// shell and `glim doctor` say so with the folder and what to do.
struct StateFolderProblem {
    enum class Kind {
        // A symbolic link to nothing; `detail` is where it points.
        danglingLink,
        // Something other than a folder; `detail` is the entry that is in the way.
        notAFolder,
        // Neither it nor, while it is missing, the folder it would be made in can be written;
        // `detail` is the system's reason.
        notWritable,
        // A decision socket inside it would be longer than a socket path can be; `detail` is the
        // longest such socket.
        socketPathTooLong,
        // It is made from a home folder that is not known, so it would lie under "/"; `detail` is
        // the sentence that says to set HOME.
        withoutHome,
    };

    Kind kind = Kind::notWritable;
    std::string folder{};
    std::string detail{};

    // The sentence a person reads, naming the folder and what to change.
    std::string description() const;

    bool operator==(const StateFolderProblem&) const = default;

    // Looks at the folder as the adapters would use it, changing nothing; none when it serves.
    // `socketPaths` are the decision sockets the adapters bind; those outside the folder are not
    // its concern.
    static std::optional<StateFolderProblem> find(const std::string& folder,
                                                  const std::vector<std::string>& socketPaths);

    // The decision sockets of the adapters that own a hook source with one.
    static std::vector<std::string> socketPaths(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters);

    // find() for the state folder the adapters made from `configuration` share, with their
    // sockets, after the withoutHome check; none when no adapter owns a hook source.
    static std::optional<StateFolderProblem> of(const Configuration& configuration,
                                                const std::vector<std::shared_ptr<HarnessAdapter>>& adapters);
};

}  // namespace glim::hooks
