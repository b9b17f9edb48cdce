/*
 * Converts usage records to ordered JSON and back, strictly on the way in. Encoding writes the
 * fields common to every event, then those of the event's own type. Decoding reads the type first,
 * since it decides which keys the object must hold, checks the key set, and then builds the
 * context and the event through the value types' own make functions. The helpers below the key
 * check rely on it having run, because they reach for keys with at(). Whatever breaks a rule here
 * is thrown as a DecodingError, and a batch adds the position of the event that failed.
 */
#include "GlimCore/Reporting/ReportingWire.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "GlimCore/Reporting/ReportingCount.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Utf16Units.hpp"

namespace glim {
namespace {

using ordered = nlohmann::ordered_json;
using Keys = std::vector<std::string>;

// An absent value leaves its key out instead of writing null. The decoder lists such keys as
// optional, so a missing key passes its key check.
template <class T>
void setOptional(ordered& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = value->rawValue;
}

// Writes into the envelope's own object, so the summary's fields sit beside the common ones and
// not in a nested object. A key added here must also be added to eventKeys, or decoding will
// refuse the record.
void encodeSummary(ordered& object, const ReportingDailySummary& summary) {
    object["day"] = summary.day.rawValue;
    object["adapter"] = summary.adapter.rawValue;
    ordered models = ordered::array();
    for (const ReportingModelUsage& usage : summary.models) {
        ordered entry = ordered::object();
        setOptional(entry, "model", usage.model);
        setOptional(entry, "provider", usage.provider);
        entry["sessions"] = usage.sessions;
        models.push_back(std::move(entry));
    }
    object["models"] = std::move(models);
    object["otherModelSessions"] = summary.otherModelSessions;
    object["sessionsSeen"] = summary.sessionsSeen;
    object["approvalsResolved"] = summary.approvalsResolved;
    object["resolutionBuckets"] = summary.resolutionBuckets.counts;
    object["turns"] = ordered{{"completed", summary.turns.completed},
                              {"aborted", summary.turns.aborted},
                              {"failed", summary.turns.failed}};
    ordered ends = ordered::object();
    // Writes a count for each listed reason, zeros included: decodeSummary builds its required
    // keys from the same list and refuses an object that lacks one.
    for (const ReportingEndReason reason : allReportingEndReasons)
        ends[std::string(toString(reason))] = summary.sessionEnds[reason];
    object["sessionEnds"] = std::move(ends);
    object["sessionTokens"] =
        ordered{{"buckets", summary.sessionTokens.counts}, {"unreported", summary.sessionTokens.unreported}};
}

void encodeSessionRecord(ordered& object, const ReportingSessionRecord& record) {
    object["adapter"] = record.adapter.rawValue;
    setOptional(object, "model", record.model);
    setOptional(object, "provider", record.provider);
    setOptional(object, "startedAt", record.startedAt);
    object["endedAt"] = record.endedAt.rawValue;
    object["endReason"] = toString(record.endReason);
}

std::string quotedList(const Keys& keys) {
    std::vector<std::string> quoted;
    for (const std::string& key : keys) quoted.push_back("\"" + key + "\"");
    return "[" + fmt::format("{}", fmt::join(quoted, ", ")) + "]";
}

// Fails on a missing required key and equally on an unknown one, so a misspelt optional key is
// reported instead of ignored. For {"event": []} checked against "events" the message reads: keys
// ["event"] are not ["events"] plus optional [].
void requireExactKeys(const nlohmann::json& object, const Keys& required, const Keys& optional = {}) {
    if (!object.is_object()) throw DecodingError::typeMismatch("an object");
    Keys present;
    for (const auto& [key, value] : object.items()) present.push_back(key);
    const auto known = [&](const std::string& key) {
        return std::ranges::find(required, key) != required.end() ||
               std::ranges::find(optional, key) != optional.end();
    };
    const bool complete =
        std::ranges::all_of(required, [&](const std::string& key) { return object.contains(key); });
    if (complete && std::ranges::all_of(present, known)) return;
    throw DecodingError::dataCorrupted(fmt::format("keys {} are not {} plus optional {}", quotedList(present),
                                                   quotedList(required), quotedList(optional)));
}

// Being noreturn, it lets callers use a value straight after the failed case without another
// branch.
[[noreturn]] void outsideContract(std::string_view key) {
    throw DecodingError::dataCorrupted(fmt::format("{} is outside the contract", key));
}

// Reads a string and hands it to T::make, so the wire accepts exactly the text that the type
// itself accepts. T needs a static make that takes text and returns an optional.
template <class T>
T decodeRule(const nlohmann::json& object, const char* key) {
    const auto value = T::make(json::required<std::string>(object, key));
    if (!value) outsideContract(key);
    return *value;
}

// The key is attached to the error here because the message names just the type and the text, not
// the field it came from.
template <class E>
E decodeEnumeration(const nlohmann::json& object, const char* key,
                    std::optional<E> (*parse)(std::string_view), std::string_view typeName) {
    const std::string text = json::required<std::string>(object, key);
    if (const auto value = parse(text)) return *value;
    throw DecodingError::dataCorrupted(
        fmt::format("Cannot initialize {} from invalid String value {}", typeName, text))
        .within(key);
}

// The number is read as 64 bits and tested before the cast, so the range check sees the value as
// sent and not one already narrowed to int.
int decodeCount(const nlohmann::json& object, const char* key) {
    const auto count = json::required<std::int64_t>(object, key);
    if (!isReportingCount(count)) throw DecodingError::dataCorrupted(fmt::format("{} is out of range", key));
    return static_cast<int>(count);
}

std::vector<std::int64_t> decodeCounts(const nlohmann::json& object, const char* key) {
    const auto counts = json::required<std::vector<std::int64_t>>(object, key);
    if (!std::ranges::all_of(counts, isReportingCount))
        throw DecodingError::dataCorrupted(fmt::format("{} is out of range", key));
    return counts;
}

// Tells two cases apart: a raw name over the limit is an error, while one that admit turns down
// becomes nullopt, the same result as a missing key. The length is tested before admit runs, so
// admission never handles oversized text.
std::optional<ReportingModelName> decodeModelName(const std::optional<std::string>& raw, const char* key) {
    if (!raw) return std::nullopt;
    if (sys::utf16Length(*raw) > ReportingModelName::maxRawLength)
        throw DecodingError::dataCorrupted(fmt::format("{} is too long", key));
    return ReportingModelName::admit(*raw);
}

std::optional<ReportingModelName> decodeModelName(const nlohmann::json& object, const char* key) {
    return decodeModelName(json::optional<std::string>(object, key), key);
}

// Two entries with the same raw model and provider are an error, but different raw pairs may
// become equal once admitted, for instance when two names both turn into "custom". Those are
// merged into one usage, so the result holds no repeated pair and can be shorter than the input.
std::vector<ReportingModelUsage> decodeModels(const nlohmann::json& object) {
    const nlohmann::json& models = object.at("models");
    if (!models.is_array()) throw DecodingError::typeMismatch("an array").within("models");
    // Checked before the loop, which also bounds the linear search through usages made for each
    // entry.
    if (models.size() > ReportingDailySummary::maxModels)
        throw DecodingError::dataCorrupted("models are outside the contract");
    std::set<std::pair<std::optional<std::string>, std::optional<std::string>>> rawPairs;
    std::vector<ReportingModelUsage> usages;
    for (const nlohmann::json& entry : models) {
        requireExactKeys(entry, {"sessions"}, {"model", "provider"});
        const auto rawModel = json::optional<std::string>(entry, "model");
        const auto rawProvider = json::optional<std::string>(entry, "provider");
        // Compares the names as sent, before admission. A missing name is nullopt and counts as a
        // value of its own, so two entries that both lack model and provider are duplicates.
        if (!rawPairs.emplace(rawModel, rawProvider).second)
            throw DecodingError::dataCorrupted("models are outside the contract");
        ReportingModelUsage usage{decodeModelName(rawModel, "model"),
                                  decodeModelName(rawProvider, "provider"), decodeCount(entry, "sessions")};
        const auto same = std::ranges::find_if(usages, [&](const ReportingModelUsage& earlier) {
            return earlier.model == usage.model && earlier.provider == usage.provider;
        });
        // The merged entry keeps the place of its first occurrence, so the order of the input is
        // preserved.
        if (same == usages.end())
            usages.push_back(std::move(usage));
        else
            same->sessions = saturatingSum(same->sessions, usage.sessions);
    }
    return usages;
}

// Expects an object whose top-level keys were already checked against eventKeys. The three nested
// objects get their own key checks here, before their counts are read.
ReportingDailySummary decodeSummary(const nlohmann::json& object) {
    const nlohmann::json& turns = object.at("turns");
    const nlohmann::json& ends = object.at("sessionEnds");
    const nlohmann::json& tokens = object.at("sessionTokens");
    requireExactKeys(turns, {"completed", "aborted", "failed"});
    Keys endKeys;
    for (const ReportingEndReason reason : allReportingEndReasons) endKeys.emplace_back(toString(reason));
    requireExactKeys(ends, endKeys);
    requireExactKeys(tokens, {"buckets", "unreported"});
    // Each count is range-checked first; make then judges the list as a whole, and a refusal is
    // reported without saying which bucket was wrong.
    const auto resolution = ResolutionBuckets::make(decodeCounts(object, "resolutionBuckets"));
    if (!resolution) throw DecodingError::dataCorrupted("buckets are outside the contract");
    const auto tokenBuckets =
        SessionTokenBuckets::make(decodeCounts(tokens, "buckets"), decodeCount(tokens, "unreported"));
    if (!tokenBuckets) throw DecodingError::dataCorrupted("buckets are outside the contract");
    ReportingAdapterID adapter = decodeRule<ReportingAdapterID>(object, "adapter");
    ReportingDay day = decodeRule<ReportingDay>(object, "day");
    std::vector<ReportingModelUsage> models = decodeModels(object);
    ReportingEndCounts endCounts;
    for (const ReportingEndReason reason : allReportingEndReasons)
        endCounts[reason] = decodeCount(ends, std::string(toString(reason)).c_str());
    // The counts are read while the arguments are evaluated, in an order the language leaves open.
    // When several are out of range, which one the error names is therefore not fixed.
    return ReportingDailySummary::make(
        std::move(adapter), std::move(day), std::move(models), decodeCount(object, "otherModelSessions"),
        decodeCount(object, "sessionsSeen"), decodeCount(object, "approvalsResolved"), *resolution,
        ReportingTurnCounts{decodeCount(turns, "completed"), decodeCount(turns, "aborted"),
                            decodeCount(turns, "failed")},
        endCounts, *tokenBuckets);
}

// Checks the fields one by one, then leaves the rules that involve the times together to
// ReportingSessionRecord::make, which receives currentYear for that purpose.
ReportingSessionRecord decodeSessionRecord(const nlohmann::json& object, int currentYear) {
    ReportingAdapterID adapter = decodeRule<ReportingAdapterID>(object, "adapter");
    auto model = decodeModelName(object, "model");
    auto provider = decodeModelName(object, "provider");
    std::optional<ReportingMinute> startedAt;
    // Absence is allowed, but a startedAt that is present must be a valid minute; a bad one fails
    // the record instead of being dropped.
    if (object.contains("startedAt")) startedAt = decodeRule<ReportingMinute>(object, "startedAt");
    ReportingMinute endedAt = decodeRule<ReportingMinute>(object, "endedAt");
    const ReportingEndReason endReason =
        decodeEnumeration(object, "endReason", parseReportingEndReason, "ReportingEndReason");
    auto record =
        ReportingSessionRecord::make(std::move(adapter), std::move(model), std::move(provider),
                                     std::move(startedAt), std::move(endedAt), endReason, currentYear);
    if (!record) throw DecodingError::dataCorrupted("the session's times are outside the contract");
    return *record;
}

// Gives the required keys a type adds to the common six. They must match what the encoder writes
// for that type; the optional keys of a session record are listed in decodeReportingEnvelope
// instead. The order affects nothing but the wording of the error message.
Keys eventKeys(ReportingEventType type) {
    switch (type) {
        case ReportingEventType::dailySummary:
            return {"day",
                    "adapter",
                    "models",
                    "otherModelSessions",
                    "sessionsSeen",
                    "approvalsResolved",
                    "resolutionBuckets",
                    "turns",
                    "sessionEnds",
                    "sessionTokens"};
        case ReportingEventType::sessionRecord:
            return {"adapter", "endedAt", "endReason"};
        case ReportingEventType::updateInstalled:
            return {"previousVersion"};
        case ReportingEventType::errorOccurred:
            return {"code"};
        case ReportingEventType::appLaunched:
        case ReportingEventType::setupCompleted:
            break;
    }
    return {};
}

// errorOccurred leaves the switch and is decoded by the final return, which also gives the
// function a result on every path. A new event type needs its own case, or it would be read as an
// error code.
ReportingEvent decodeEvent(const nlohmann::json& object, ReportingEventType type, int currentYear) {
    switch (type) {
        case ReportingEventType::appLaunched:
            return {ReportingEvent::AppLaunched{}};
        case ReportingEventType::setupCompleted:
            return {ReportingEvent::SetupCompleted{}};
        case ReportingEventType::dailySummary:
            return {decodeSummary(object)};
        case ReportingEventType::sessionRecord:
            return {decodeSessionRecord(object, currentYear)};
        case ReportingEventType::updateInstalled:
            return {ReportingEvent::UpdateInstalled{decodeRule<ReportingVersion>(object, "previousVersion")}};
        case ReportingEventType::errorOccurred:
            break;
    }
    return {decodeEnumeration(object, "code", parseReportingErrorCode, "ReportingErrorCode")};
}

}  // namespace

std::string reportingInstallIDText(const UUID& installID) {
    std::string text = installID.uuidString();
    // The character goes in as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isReportingInstallIDText(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const bool hyphenPosition = index == 8 || index == 13 || index == 18 || index == 23;
        // One comparison covers both mistakes: a hyphen missing from its position and a hyphen
        // anywhere else.
        if (hyphenPosition != (c == '-')) return false;
        if (!hyphenPosition && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // Index 14 opens the third group and holds the version digit. Index 19 opens the fourth, whose
    // top two bits must be 10 for the standard variant, which leaves 8, 9, a and b.
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

// Key order in the output follows the order of assignment, since ordered_json keeps insertion
// order. The common fields therefore come first and the event's own after them.
nlohmann::ordered_json encodeReportingEnvelope(const ReportingEnvelope& envelope) {
    ordered object = ordered::object();
    object["type"] = toString(envelope.event.type());
    object["installId"] = reportingInstallIDText(envelope.context.installID);
    object["appVersion"] = envelope.context.appVersion.rawValue;
    object["appBuild"] = envelope.context.appBuild.rawValue;
    object["osVersion"] = envelope.context.osVersion.rawValue;
    object["arch"] = toString(envelope.context.architecture);
    std::visit(
        [&](const auto& event) {
            using T = std::decay_t<decltype(event)>;
            // The branches must be if constexpr: the lambda is compiled for every event type, and
            // a plain if would not compile where the fields are missing. AppLaunched and
            // SetupCompleted match no branch and add nothing.
            if constexpr (std::same_as<T, ReportingDailySummary>) encodeSummary(object, event);
            if constexpr (std::same_as<T, ReportingSessionRecord>) encodeSessionRecord(object, event);
            if constexpr (std::same_as<T, ReportingEvent::UpdateInstalled>)
                object["previousVersion"] = event.previousVersion.rawValue;
            if constexpr (std::same_as<T, ReportingErrorCode>) object["code"] = toString(event);
        },
        envelope.event.value);
    return object;
}

// Does not check the number of events, whereas decodeReportingBatch refuses an empty batch or one
// above maxEvents.
nlohmann::ordered_json encodeReportingBatch(const ReportingBatch& batch) {
    ordered events = ordered::array();
    for (const ReportingEnvelope& envelope : batch.events)
        events.push_back(encodeReportingEnvelope(envelope));
    // nlohmann::json makes an object of a list whose items are pairs starting with a string, so
    // this gives {"events": [...]}.
    return ordered{{"events", std::move(events)}};
}

ReportingEnvelope decodeReportingEnvelope(const nlohmann::json& json, int currentYear) {
    const ReportingEventType type =
        decodeEnumeration(json, "type", parseReportingEventType, "ReportingEventType");
    Keys required{"type", "installId", "appVersion", "appBuild", "osVersion", "arch"};
    std::ranges::copy(eventKeys(type), std::back_inserter(required));
    // Outside session records no key is optional, so a startedAt on any other type is refused.
    const Keys optional =
        type == ReportingEventType::sessionRecord ? Keys{"startedAt", "model", "provider"} : Keys{};
    requireExactKeys(json, required, optional);
    const std::string installID = json::required<std::string>(json, "installId");
    if (!isReportingInstallIDText(installID)) outsideContract("installId");
    // The parse result is used without a test, which relies on the identifier check just above
    // staying in front of it. Braced initialization runs left to right, so the first bad field in
    // this order is the one reported.
    ReportingContext context{
        *UUID::parse(installID),
        decodeRule<ReportingVersion>(json, "appVersion"),
        decodeRule<ReportingBuild>(json, "appBuild"),
        decodeRule<ReportingVersion>(json, "osVersion"),
        decodeEnumeration(json, "arch", parseReportingArchitecture, "ReportingArchitecture"),
    };
    return {std::move(context), decodeEvent(json, type, currentYear)};
}

// All or nothing: one bad event fails the batch and no partial result is returned.
ReportingBatch decodeReportingBatch(const nlohmann::json& json, int currentYear) {
    requireExactKeys(json, {"events"});
    const nlohmann::json& events = json.at("events");
    if (!events.is_array()) throw DecodingError::typeMismatch("an array").within("events");
    if (events.empty() || events.size() > ReportingBatch::maxEvents)
        throw DecodingError::dataCorrupted(
            fmt::format("a batch holds 1 to {} events", ReportingBatch::maxEvents));
    std::vector<ReportingEnvelope> envelopes;
    for (std::size_t index = 0; index < events.size(); ++index) {
        try {
            envelopes.push_back(decodeReportingEnvelope(events[index], currentYear));
        } catch (const DecodingError& error) {
            // The path is built from the inside out. An unknown arch in the third event is marked
            // "arch" where it is found, then index 2, then "events".
            throw error.withinIndex(index).within("events");
        }
    }
    return ReportingBatch{std::move(envelopes)};
}

}  // namespace glim
