#pragma once

#include "GlimAdapterClaudeCode/Files/LiveSessionRegistry.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace glim::claude {

// Decides which root sessions the registry shows gone. A session the registry once listed live
// and then misses at two consecutive sweeps is ended, as is one whose rows name only dead
// processes; one the registry never listed is left alone. Lives in the adapter's state, under
// its lock; it does no I/O.
struct LiveSessionSweep {
    // Sweeps in a row that may miss a listed session before it is ended.
    static constexpr int missesToEnd = 2;

    std::set<std::string> everListed{};
    std::map<std::string, int> misses{};

    // The roots to end, in ascending order; their sweep state is dropped. Without a listing
    // nothing is ended and nothing changes.
    std::vector<std::string> update(const std::set<std::string>& roots,
                                    const std::optional<LiveSessionRegistry::Listing>& listing);
    // Drops all sweep state of a session the adapter forgets.
    void forget(const std::string& session);

    bool operator==(const LiveSessionSweep&) const = default;
};

}  // namespace glim::claude
