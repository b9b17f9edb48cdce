/*
 * Sorts each root against one listing: live clears its misses, dead ends it at once, and absence
 * counts only for a root that was once seen live.
 */
#include "GlimAdapterClaudeCode/Files/LiveSessionSweep.hpp"

namespace glim::claude {

std::vector<std::string> LiveSessionSweep::update(
    const std::set<std::string>& roots, const std::optional<LiveSessionRegistry::Listing>& listing) {
    if (!listing) return {};
    std::vector<std::string> ended;
    for (const std::string& root : roots) {
        if (listing->live.contains(root)) {
            everListed.insert(root);
            misses.erase(root);
        } else if (listing->dead.contains(root)) {
            ended.push_back(root);
        } else if (everListed.contains(root)) {
            // A row being replaced can be absent for a moment; one miss alone is not a departure.
            const int count = misses[root] + 1;
            // With missesToEnd at 2, the first miss stores 1 and the second ends the root.
            if (count < missesToEnd)
                misses[root] = count;
            else
                ended.push_back(root);
        }
    }
    // An ended root that turns up again starts afresh: its absence counts only after it is listed
    // live again.
    for (const std::string& root : ended) forget(root);
    return ended;
}

void LiveSessionSweep::forget(const std::string& session) {
    everListed.erase(session);
    misses.erase(session);
}

}  // namespace glim::claude
