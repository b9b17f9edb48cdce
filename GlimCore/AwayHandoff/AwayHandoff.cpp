/*
 * Creates, settles and serialises the record of one session's report. A record begins in make, may
 * later be overwritten in part by settle, and passes to and from JSON through the toJson and
 * fromJson overloads. The state travels as text, so parseAwayHandoffState has to invert toString.
 * Decoding assigns the fields directly instead of calling make, so it neither normalises the
 * summary again nor draws a new revision.
 */
#include "GlimCore/AwayHandoff/AwayHandoff.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/EnumerationJson.hpp"
#include "GlimCore/Model/LocationJson.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

namespace {

constexpr std::size_t handoffTextMaximumLength = 2000;

}  // namespace

AwayHandoff AwayHandoff::make(Fields fields) {
    // An absent summary stays absent; a present one, even an empty text, goes through
    // normalisation.
    std::optional<std::string> summary;
    if (fields.summary) summary = normaliseHandoffText(*fields.summary);
    // Designated initialisers must follow the declaration order in the header, so a member moved
    // there has to move here too.
    return AwayHandoff{
        .id = fields.id,
        .episodeID = fields.episodeID,
        .session = std::move(fields.session),
        .harness = std::move(fields.harness),
        .repository = std::move(fields.repository),
        .title = std::move(fields.title),
        .resume = std::move(fields.resume),
        .completedAt = fields.completedAt,
        .episodeStartedAt = fields.episodeStartedAt,
        .episodeClosedAt = fields.episodeClosedAt,
        .state = fields.state,
        .summary = std::move(summary),
        .unavailableReason = std::move(fields.unavailableReason),
        .watchLetter = std::nullopt,
        .watchLetterReadAt = std::nullopt,
        .watchUnavailableReason = std::nullopt,
        .settlementRevision = UUID::random(),
        .timedOut = std::nullopt,
        .owed = std::move(fields.owed),
    };
}

void AwayHandoff::settle(std::string report) {
    state = State::ready;
    // Nothing is normalised here, unlike in make: a report of 3000 characters stays at 3000.
    summary = std::move(report);
    unavailableReason.reset();
    // These fields describe the text just replaced. A read time left behind would make
    // hasUnreadWatchLetter return false for a letter set later.
    watchLetter.reset();
    watchLetterReadAt.reset();
    watchUnavailableReason.reset();
    timedOut.reset();
    // Drawn anew on every call, even when the same report arrives twice, so a revision quoted from
    // before no longer matches.
    settlementRevision = UUID::random();
}

std::string_view toString(AwayHandoff::State state) {
    switch (state) {
        case AwayHandoff::State::preparing:
            return "preparing";
        case AwayHandoff::State::ready:
            return "ready";
        case AwayHandoff::State::unavailable:
            return "unavailable";
    }
    // Each enumerator returns above, so only a value cast from outside the enumeration gets here.
    return "preparing";
}

// Compares against toString, which keeps the texts in one place; a state missing from
// allAwayHandoffStates could be written but not parsed. The match is exact: "ready" gives
// State::ready, while "Ready" gives nullopt.
std::optional<AwayHandoff::State> parseAwayHandoffState(std::string_view rawValue) {
    for (AwayHandoff::State state : allAwayHandoffStates) {
        if (toString(state) == rawValue) return state;
    }
    return std::nullopt;
}

std::string normaliseHandoffText(std::string_view text) {
    return normalizedOutputText(text, handoffTextMaximumLength);
}

nlohmann::ordered_json toJson(AwayHandoff::State state) {
    return toString(state);
}

void fromJson(const nlohmann::json& json, AwayHandoff::State& state) {
    state = decodeRawValue(json, &parseAwayHandoffState, "AwayHandoff.State");
}

nlohmann::ordered_json toJson(const AwayHandoff& handoff) {
    // An ordered object keeps its keys in insertion order, so the order of these statements is the
    // order in the output.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = json::encode(handoff.id);
    object["episodeID"] = json::encode(handoff.episodeID);
    object["session"] = toJson(handoff.session);
    object["harness"] = toJson(handoff.harness);
    object["repository"] = handoff.repository;
    json::setOptional(object, "title", handoff.title);
    json::setOptional(object, "resume", handoff.resume);
    object["completedAt"] = json::encode(handoff.completedAt);
    json::setOptional(object, "episodeStartedAt", handoff.episodeStartedAt);
    json::setOptional(object, "episodeClosedAt", handoff.episodeClosedAt);
    object["state"] = toJson(handoff.state);
    json::setOptional(object, "summary", handoff.summary);
    json::setOptional(object, "unavailableReason", handoff.unavailableReason);
    json::setOptional(object, "watchLetter", handoff.watchLetter);
    json::setOptional(object, "watchLetterReadAt", handoff.watchLetterReadAt);
    json::setOptional(object, "watchUnavailableReason", handoff.watchUnavailableReason);
    json::setOptional(object, "settlementRevision", handoff.settlementRevision);
    json::setOptional(object, "timedOut", handoff.timedOut);
    object["owed"] = toJson(handoff.owed);
    return object;
}

// Fills the record one field at a time. If a read throws, the fields before it already hold new
// values, so the target is a whole record only once this returns.
void fromJson(const nlohmann::json& json, AwayHandoff& handoff) {
    handoff.id = json::required<UUID>(json, "id");
    handoff.episodeID = json::required<UUID>(json, "episodeID");
    handoff.session = json::required<SessionID>(json, "session");
    handoff.harness = json::required<HarnessIdentity>(json, "harness");
    // Written as plain text but read through requiredLocation, unlike the other texts, which are
    // read as strings.
    handoff.repository = requiredLocation(json, "repository");
    handoff.title = json::optional<std::string>(json, "title");
    handoff.resume = json::optional<ResumeInvocation>(json, "resume");
    handoff.completedAt = json::required<Date>(json, "completedAt");
    handoff.episodeStartedAt = json::optional<Date>(json, "episodeStartedAt");
    handoff.episodeClosedAt = json::optional<Date>(json, "episodeClosedAt");
    handoff.state = json::required<AwayHandoff::State>(json, "state");
    handoff.summary = json::optional<std::string>(json, "summary");
    handoff.unavailableReason = json::optional<std::string>(json, "unavailableReason");
    handoff.watchLetter = json::optional<WatchLetter>(json, "watchLetter");
    handoff.watchLetterReadAt = json::optional<Date>(json, "watchLetterReadAt");
    handoff.watchUnavailableReason = json::optional<std::string>(json, "watchUnavailableReason");
    handoff.settlementRevision = json::optional<UUID>(json, "settlementRevision");
    handoff.timedOut = json::optional<bool>(json, "timedOut");
    handoff.owed = json::required<OwedWork>(json, "owed");
}

}  // namespace glim
