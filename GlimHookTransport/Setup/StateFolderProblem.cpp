/*
 * Finds the first reason why the state folder would not work for the adapters that own a hook
 * source, and words it for the user. The search settles whether the folder matters and what its
 * path is, then examines the file system, and looks at socket path lengths only when that shows no
 * problem. An empty result means nothing was found at the moment of the call; the folder itself
 * may still be missing, as long as it could be made.
 */
#include "GlimHookTransport/Setup/StateFolderProblem.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "GlimHookTransport/Decision/DecisionChannel.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"

namespace glim::hooks {
namespace {

// Put at the end of several messages, after "or" or a colon, hence the small first letter and no
// full stop.
constexpr const char* elsewhere =
    "set stateDirectoryPath in config.json (or GLIMAGENTS_STATE_DIR) to another folder";

std::string reason(int code) {
    return std::generic_category().message(code);
}

std::optional<StateFolderProblem> problem(StateFolderProblem::Kind kind, const std::string& folder,
                                          std::string detail) {
    return StateFolderProblem{kind, folder, std::move(detail)};
}

// What stands in the way of making or writing the folder, from the folder itself or, while it is
// missing, the nearest entry above it that exists.
std::optional<StateFolderProblem> entryProblem(const std::string& folder) {
    using Kind = StateFolderProblem::Kind;
    std::string existing = folder;
    std::optional<sys::PathInfo> status;
    // For "/home/u/a/b" with only "/home/u" present, two steps up end the loop. ENOTDIR means a
    // component above is not a folder, so climbing goes on until it reaches that entry and the
    // type check below can name it. Other errors, such as EACCES, end the search at once.
    while (!(status = sys::lstatIfAny(existing))) {
        if (errno != ENOENT && errno != ENOTDIR) return problem(Kind::notWritable, folder, reason(errno));
        const std::string parent = sys::parentDirectory(existing);
        // A parent equal to the entry means there is nothing left to climb to; without this test
        // the loop would not end.
        if (parent == existing) return problem(Kind::notWritable, folder, reason(ENOENT));
        existing = parent;
    }
    // stat replaces the link's own status with its target's, so a link to a folder passes the type
    // check below.
    if (status->type == sys::FileType::symlink && !(status = sys::statIfAny(existing))) {
        // Only a link at the state folder itself whose target is missing is called dangling. A
        // broken link higher up, or one that fails otherwise, such as a loop (ELOOP), is reported
        // as an entry that is not a folder.
        if (errno != ENOENT || existing != folder) return problem(Kind::notAFolder, folder, existing);
        std::string target;
        try {
            target = sys::readlink(existing);
        } catch (const std::exception&) {
            target = "?";
        }
        return problem(Kind::danglingLink, folder, std::move(target));
    }
    if (status->type != sys::FileType::directory) return problem(Kind::notAFolder, folder, existing);
    // The effective ids, as the adapters will use them; a read-only mount or an immutable folder
    // refuses even root.
    if (!sys::access(existing, W_OK | X_OK)) return problem(Kind::notWritable, folder, reason(errno));
    return std::nullopt;
}

}  // namespace

// What `detail` holds depends on `kind`: the link's target, the entry in the way, an error text,
// the socket path, or for withoutHome the complete message. A new kind needs its own case here, or
// its description is empty.
std::string StateFolderProblem::description() const {
    switch (kind) {
        case Kind::danglingLink:
            return fmt::format(
                "The state folder {} is a symbolic link to {}, which does not exist. Create that "
                "folder, or {}.",
                folder, detail, elsewhere);
        case Kind::notAFolder:
            return fmt::format("The state folder {} cannot be made: {} is not a folder. Move it away, or {}.",
                               folder, detail, elsewhere);
        case Kind::notWritable:
            return fmt::format("The state folder {} cannot be written ({}). Make it writable, or {}.", folder,
                               detail, elsewhere);
        case Kind::socketPathTooLong:
            return fmt::format(
                "The state folder {} is too long a path: its socket {} would be {} bytes, and a "
                "socket path holds at most {}. Choose a shorter folder: {}.",
                folder, detail, detail.size(), DecisionChannel::pathLimit, elsewhere);
        case Kind::withoutHome:
            return detail;
    }
    return {};
}

std::optional<StateFolderProblem> StateFolderProblem::find(const std::string& folder,
                                                           const std::vector<std::string>& socketPaths) {
    if (std::optional<StateFolderProblem> found = entryProblem(folder)) return found;
    const std::string standard = sys::standardizePath(folder);
    const std::string* longest = nullptr;
    for (const std::string& socket : socketPaths) {
        // A socket outside the state folder is passed over, since choosing another folder would
        // not shorten its path.
        if (!sys::isPathInside(sys::standardizePath(socket), standard)) continue;
        // Sizes are in bytes, and a path of exactly pathLimit is accepted. Of three paths over the
        // limit with 110, 120 and 120 bytes the second is reported, because only a strictly longer
        // one replaces it.
        if (socket.size() > DecisionChannel::pathLimit && (!longest || socket.size() > longest->size()))
            longest = &socket;
    }
    if (longest) return StateFolderProblem{Kind::socketPathTooLong, folder, *longest};
    return std::nullopt;
}

std::vector<std::string> StateFolderProblem::socketPaths(
    const std::vector<std::shared_ptr<HarnessAdapter>>& adapters) {
    std::vector<std::string> paths;
    for (const auto& adapter : adapters) {
        const std::shared_ptr<HookSourceOwning> owning = adopted<HookSourceOwning>(adapter);
        // Adapters that own no hook source, or whose source has no socket path, add nothing, so
        // the result can be shorter than `adapters`.
        if (!owning) continue;
        if (const std::optional<std::string>& socket = owning->source().socketPath())
            paths.push_back(*socket);
    }
    return paths;
}

std::optional<StateFolderProblem> StateFolderProblem::of(
    const Configuration& configuration, const std::vector<std::shared_ptr<HarnessAdapter>>& adapters) {
    const bool used = std::ranges::any_of(adapters, [](const std::shared_ptr<HarnessAdapter>& adapter) {
        return adopted<HookSourceOwning>(adapter) != nullptr;
    });
    // With no adapter that owns a hook source the folder is not examined at all, so even an
    // unusable one gives no problem.
    if (!used) return std::nullopt;
    const Configuration edition = configuration.forEdition();
    // Answered before the path is resolved, and with the path as configured, because `folder` has
    // no value yet.
    if (std::optional<std::string> withoutHome = edition.stateFolderWithoutHome())
        return StateFolderProblem{Kind::withoutHome, edition.stateDirectoryPath, std::move(*withoutHome)};
    std::string folder;
    try {
        folder = HookInstaller::argumentPath(edition.stateDirectory());
    } catch (const sys::SystemError& error) {
        // A relative folder needs the working directory, which cannot be read.
        return StateFolderProblem{Kind::notWritable, edition.stateDirectoryPath, error.description()};
    }
    return find(folder, socketPaths(adapters));
}

}  // namespace glim::hooks
