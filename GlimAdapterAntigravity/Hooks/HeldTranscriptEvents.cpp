/*
 * Queues events by conversation in held_ until release hands them over and forgets the entry.
 * admit appends first and trims from the front afterwards, keeping each entry's bytes equal to the
 * summed heldCost of its events.
 */
#include "GlimAdapterAntigravity/Hooks/HeldTranscriptEvents.hpp"

#include <algorithm>

#include "GlimAdapterAntigravity/Hooks/AntigravityHookFacts.hpp"

namespace glim::agy {

void HeldTranscriptEvents::admit(const std::string& conversation, std::vector<AgentEvent> events) {
    if (events.empty()) return;
    Held& entry = held_[conversation];
    if (entry.events.empty()) {
        // Checked only while this conversation holds nothing. Entries that carry just a dropped
        // count take no place.
        const auto holding =
            static_cast<std::size_t>(std::count_if(held_.begin(), held_.end(), [&](const auto& other) {
                return other.first != conversation && !other.second.events.empty();
            }));
        if (holding >= conversationLimit) {
            entry.dropped += events.size();
            return;
        }
    }
    for (AgentEvent& event : events) {
        entry.bytes += AntigravityHookFacts::heldCost(event);
        entry.events.push_back(std::move(event));
    }
    std::size_t oldest = 0;
    // With 250 events held and 10 more admitted, the 4 oldest go. An event that alone exceeds
    // byteLimit is dropped with everything before it.
    while (entry.bytes > byteLimit || entry.events.size() - oldest > eventLimit) {
        entry.bytes -= AntigravityHookFacts::heldCost(entry.events[oldest]);
        ++oldest;
        ++entry.dropped;
    }
    entry.events.erase(entry.events.begin(), entry.events.begin() + static_cast<std::ptrdiff_t>(oldest));
}

std::optional<HeldTranscriptEvents::Released> HeldTranscriptEvents::release(const std::string& conversation) {
    const auto found = held_.find(conversation);
    if (found == held_.end()) return std::nullopt;
    Released released{std::move(found->second.events), found->second.dropped};
    held_.erase(found);
    return released;
}

void HeldTranscriptEvents::discard(const std::string& conversation) {
    held_.erase(conversation);
}

void HeldTranscriptEvents::retainOnly(const std::set<std::string>& followed) {
    std::erase_if(held_, [&followed](const auto& entry) { return !followed.contains(entry.first); });
}

}  // namespace glim::agy
