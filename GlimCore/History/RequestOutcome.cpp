/*
 * Turns an outcome into its stored word and its display phrase, and reads the stored word back.
 * The parser and the JSON writer both go through toString, so the two directions cannot drift
 * apart. The display phrases are never parsed.
 */
#include "GlimCore/History/RequestOutcome.hpp"

#include <string>

#include "GlimCore/Model/EnumerationJson.hpp"

namespace glim {

// These words are the saved form, so changing one makes outcomes already stored under the old word
// unreadable.
std::string_view toString(RequestOutcome outcome) {
    switch (outcome) {
        case RequestOutcome::approved:
            return "approved";
        case RequestOutcome::denied:
            return "denied";
        case RequestOutcome::answered:
            return "answered";
        case RequestOutcome::declined:
            return "declined";
        case RequestOutcome::resolvedElsewhere:
            return "resolvedElsewhere";
        case RequestOutcome::passedThrough:
            return "passedThrough";
        case RequestOutcome::timedOut:
            return "timedOut";
        case RequestOutcome::sessionEnded:
            return "sessionEnded";
        case RequestOutcome::relinquished:
            return "relinquished";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "relinquished";
}

// Matches exactly, case included: "denied" gives denied, while "Denied" gives nothing. An
// enumerator left out of allRequestOutcomes would still be written but could not be read back.
std::optional<RequestOutcome> parseRequestOutcome(std::string_view rawValue) {
    for (RequestOutcome outcome : allRequestOutcomes) {
        if (toString(outcome) == rawValue) return outcome;
    }
    return std::nullopt;
}

std::string_view label(RequestOutcome outcome) {
    switch (outcome) {
        case RequestOutcome::approved:
            return "Approved";
        case RequestOutcome::denied:
            return "Denied";
        case RequestOutcome::answered:
            return "Answered";
        case RequestOutcome::declined:
            return "Declined";
        case RequestOutcome::resolvedElsewhere:
            return "Resolved elsewhere";
        case RequestOutcome::passedThrough:
            return "Passed through";
        case RequestOutcome::timedOut:
            return "Timed out";
        case RequestOutcome::sessionEnded:
            return "Session ended";
        case RequestOutcome::relinquished:
            return "No resolution observed";
    }
    return "No resolution observed";
}

nlohmann::ordered_json toJson(RequestOutcome outcome) {
    return std::string(toString(outcome));
}

// When decoding throws, the assignment does not happen and `outcome` keeps its old value.
void fromJson(const nlohmann::json& json, RequestOutcome& outcome) {
    outcome = decodeRawValue(json, &parseRequestOutcome, "RequestOutcome");
}

}  // namespace glim
