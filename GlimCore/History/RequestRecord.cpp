/*
 * Builds the records of waiting requests, computes the digest that identifies a request, and
 * converts both records and identifiers to and from JSON. Harness-supplied text is escaped and cut
 * once, when a record is made; reading takes the stored name and headline as they are.
 */
#include "GlimCore/History/RequestRecord.hpp"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GlimCore/Model/LocationJson.hpp"
#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimSystem/Crypto/Hex.hpp"
#include "GlimSystem/Crypto/Sha256.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Graphemes.hpp"

namespace glim {
namespace {

// An identifier holding anything other than an ApprovalID counts as "input". The word goes into
// the digest, so it is as fixed as the digest itself.
std::string_view kindWord(const PendingRequestID& request) {
    return std::holds_alternative<ApprovalID>(request.value) ? "approval" : "input";
}

// The length keeps neighbouring parts apart: "ab" then "c" gives "2:ab1:c", while "a" then "bc"
// gives "1:a2:bc"; joined bare, both would read "abc". The size counts bytes, not characters.
void appendLengthPrefixed(std::string& text, std::string_view part) {
    fmt::format_to(std::back_inserter(text), "{}:{}", part.size(), part);
}

// Escaping comes before the cut because it can lengthen the text, so the limit holds for what is
// stored. The cut counts graphemes, so the result may take more bytes than `limit`.
std::string storedText(std::string_view text, std::size_t limit) {
    return sys::prefixGraphemes(escapeControlCharacters(text, TabsAndLineFeeds::escape), limit);
}

}  // namespace

// The order of the four parts is as much a part of the result as their texts.
std::string RequestRecord::ID::digest() const {
    std::string text;
    appendLengthPrefixed(text, session.harness.rawValue);
    appendLengthPrefixed(text, session.native);
    appendLengthPrefixed(text, kindWord(request));
    appendLengthPrefixed(text, request.description());
    return sys::hexEncode(sys::sha256(text));
}

RequestRecord RequestRecord::make(ID id, std::string_view harnessName,
                                  const std::optional<sys::Url>& repository, std::string_view headline,
                                  std::optional<OperationRisk> risk, Date blockedAt, Date firstObservedAt) {
    return RequestRecord{
        .id = std::move(id),
        .harnessName = storedText(harnessName, harnessNameLimit),
        .repository = repository ? storedLocationText(repository->text()) : std::nullopt,
        .headline = storedText(headline, headlineLimit),
        .risk = risk,
        .blockedAt = blockedAt,
        .firstObservedAt = firstObservedAt,
    };
}

nlohmann::ordered_json toJson(const RequestRecord::ID& id) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["session"] = toJson(id.session);
    json["request"] = toJson(id.request);
    return json;
}

// The new value is complete before it is assigned, so a read that throws leaves `id` unchanged.
void fromJson(const nlohmann::json& json, RequestRecord::ID& id) {
    id = RequestRecord::ID{
        .session = json::required<SessionID>(json, "session"),
        .request = json::required<PendingRequestID>(json, "request"),
    };
}

nlohmann::ordered_json toJson(const RequestRecord& record) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = toJson(record.id);
    json["harnessName"] = record.harnessName;
    json::setOptional(json, "repository", record.repository);
    json["headline"] = record.headline;
    json::setOptional(json, "risk", record.risk);
    json["blockedAt"] = json::encode(record.blockedAt);
    json["firstObservedAt"] = json::encode(record.firstObservedAt);
    return json;
}

// As with the identifier, `record` changes only after every field has been read.
void fromJson(const nlohmann::json& json, RequestRecord& record) {
    record = RequestRecord{
        .id = json::required<RequestRecord::ID>(json, "id"),
        .harnessName = json::required<std::string>(json, "harnessName"),
        .repository = optionalLocation(json, "repository"),
        .headline = json::required<std::string>(json, "headline"),
        .risk = json::optional<OperationRisk>(json, "risk"),
        .blockedAt = json::required<Date>(json, "blockedAt"),
        .firstObservedAt = json::required<Date>(json, "firstObservedAt"),
    };
}

}  // namespace glim
