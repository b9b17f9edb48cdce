#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One away period of the owner.
struct AwayHandoffEpisode {
    UUID id{};
    Date startedAt{};

    bool operator==(const AwayHandoffEpisode&) const = default;
};

// away-handoffs.json: the open episode, the read mark and the records in stored order (creation
// order, a replaced record moved to the end).
struct AwayHandoffDocument {
    std::optional<AwayHandoffEpisode> activeEpisode{};  // unset while the owner is not away
    std::vector<AwayHandoff> records{};
    // When the latest away period the owner has read closed: that period and every earlier one
    // are read. Unset in files written before it was kept, and until the owner reads one.
    std::optional<Date> readThrough{};

    // Sorted keys, indented, slashes escaped, as sessions.json.
    std::string encoded() const;
    // The same bytes, joined from the encodedRecord text of each record in order.
    std::string encoded(const std::vector<std::string>& recordTexts) const;

    bool operator==(const AwayHandoffDocument&) const = default;
};

// A record as it reads inside the document's "records".
std::string encodedRecord(const AwayHandoff& record);

nlohmann::ordered_json toJson(const AwayHandoffEpisode& episode);
void fromJson(const nlohmann::json& json, AwayHandoffEpisode& episode);
nlohmann::ordered_json toJson(const AwayHandoffDocument& document);
void fromJson(const nlohmann::json& json, AwayHandoffDocument& document);

}  // namespace glim
