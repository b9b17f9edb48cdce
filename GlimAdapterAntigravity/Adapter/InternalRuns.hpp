#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace glim::agy {

// The conversations of this process's own agy runs, which are never shown as sessions, and the
// run directories it made for them. Anyone can make a "glim-agy-…" folder in the shared temporary
// directory, so only a directory this process recorded marks a run as its own. Shared by the whole
// process; nothing is ever removed while it lives. Each operation takes the one lock and calls out
// of nothing while holding it.
class InternalRuns {
public:
    static constexpr std::string_view directoryPrefix = "glim-agy-";

    // The registry of this process.
    static std::shared_ptr<InternalRuns> shared();

    // Runs made under `temporaryDirectory`; the shared registry uses sys::userTemporaryDirectory().
    explicit InternalRuns(std::string temporaryDirectory);

    void insert(const std::string& conversationID);
    bool contains(const std::string& conversationID) const;

    // The temporary directory joined with "glim-agy-": run directories are made from it.
    std::string scratchPrefix() const;

    // Records a run directory just made, resolved now, while it surely exists.
    void recordDirectory(const std::string& directory);

    // Whether a working directory is one this process recorded, or lies inside one. A path that
    // does not lie under the scratch prefix never is; a path that no longer resolves is compared
    // by its standardised text.
    bool isScratchPath(std::string_view path) const;

private:
    const std::string temporaryDirectory_;
    mutable std::mutex mutex_;
    std::set<std::string> conversations_;
    std::set<std::string> directories_;
};

}  // namespace glim::agy
