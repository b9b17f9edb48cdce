#include "GlimCore/Watch/WatchLetterRequest.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "GlimCore/Watch/WatchLetterPayload.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim {
namespace {

constexpr std::int64_t requestOverhead = 256;
constexpr std::int64_t recordOverhead = 48;

using Observation = WatchLetterRequest::Observation;

// An attempt and its reported result share one call; a teammate's call of the same identifier
// is another call.
struct Call {
    std::string id;
    std::optional<std::string> teammate;

    bool operator==(const Call&) const = default;
};

struct CallHash {
    std::size_t operator()(const Call& call) const noexcept {
        const std::size_t id = std::hash<std::string>{}(call.id);
        if (!call.teammate) return id;
        return id ^ (std::hash<std::string>{}(*call.teammate) * 31 + 1);
    }
};

struct CallGroup {
    std::vector<std::size_t> positions;  // ascending
    bool met = false;
};

std::unordered_map<Call, CallGroup, CallHash> callGroups(const std::vector<Observation>& observations) {
    std::unordered_map<Call, CallGroup, CallHash> groups;
    for (std::size_t position = 0; position < observations.size(); ++position) {
        const Observation& observation = observations[position];
        if (observation.callID)
            groups[Call{*observation.callID, observation.teammate}].positions.push_back(position);
    }
    return groups;
}

std::int64_t encodedLength(const nlohmann::ordered_json& document) {
    return static_cast<std::int64_t>(json::writeJson(document).size());
}

std::int64_t reductionBudget(const WatchLetterRequest& request, const std::optional<std::string>& handoff) {
    nlohmann::ordered_json fixed = nlohmann::ordered_json::array({request.ownerPrompt});
    if (handoff) fixed.push_back(*handoff);
    nlohmann::ordered_json notes = json::encode(request.evidenceLimits);
    notes.push_back(WatchLetterRequest::reductionNote);
    return static_cast<std::int64_t>(WatchLetterRequest::inputLimit) - encodedLength(fixed) -
           encodedLength(notes) - requestOverhead;
}

}  // namespace

WatchLetterRequest WatchLetterRequest::promptWithinLimits(const std::optional<std::string>& handoff) const {
    try {
        checkPrompt(handoff);
        return *this;
    } catch (const WatchLetterRequestFailure& failure) {
        if (failure.failureCase() != WatchLetterRequestFailure::Case::evidenceTooLarge) throw;
    }
    std::int64_t budget = reductionBudget(*this, handoff);
    if (budget < 1) throw WatchLetterRequestFailure::evidenceTooLarge();

    // Newest first, so recent work wins the budget; a unit that does not fit goes whole, and an
    // older, smaller one may still fit.
    std::unordered_map<Call, CallGroup, CallHash> groups = callGroups(observations);
    std::vector<bool> kept(observations.size(), false);
    for (std::size_t position = observations.size(); position-- > 0;) {
        const Observation& observation = observations[position];
        std::vector<std::size_t> single;
        const std::vector<std::size_t>* unit = nullptr;
        if (observation.callID) {
            CallGroup& group = groups.at(Call{*observation.callID, observation.teammate});
            if (group.met) continue;
            group.met = true;
            unit = &group.positions;
        } else {
            single.push_back(position);
            unit = &single;
        }
        std::int64_t cost = 0;
        for (std::size_t member : *unit)
            cost += encodedLength(observationJson(observations[member])) + recordOverhead;
        if (cost > budget) continue;
        budget -= cost;
        for (std::size_t member : *unit) kept[member] = true;
    }

    WatchLetterRequest reduced{.session = session,
                               .completedAt = completedAt,
                               .ownerPrompt = ownerPrompt,
                               .observations = {},
                               .evidenceLimits = evidenceLimits,
                               .workingDirectory = workingDirectory};
    bool keptActivity = false;
    for (std::size_t position = 0; position < observations.size(); ++position) {
        if (!kept[position]) continue;
        keptActivity = keptActivity || observations[position].kind != Observation::Kind::prompt;
        reduced.observations.push_back(observations[position]);
    }
    if (!keptActivity) throw WatchLetterRequestFailure::evidenceTooLarge();
    reduced.evidenceLimits.emplace_back(reductionNote);
    reduced.checkPrompt(handoff);
    return reduced;
}

}  // namespace glim
