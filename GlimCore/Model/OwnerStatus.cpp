/*
 * Decides what an owner status does with a new request and which text the agent gets when the
 * status answers it. The hold or decline choice is made in policy(), and notifies() and declines()
 * only read its result. The two instruction functions switch on the status themselves, so a change
 * to which statuses decline must be made in them as well. The strings from toString are also the
 * stored JSON form, so renaming one breaks reading of values already written.
 */
#include "GlimCore/Model/OwnerStatus.hpp"

#include "GlimCore/Model/EnumerationJson.hpp"

namespace glim {

std::string_view toString(OwnerStatus status) {
    switch (status) {
        case OwnerStatus::available:
            return "available";
        case OwnerStatus::busy:
            return "busy";
        case OwnerStatus::away:
            return "away";
        case OwnerStatus::off:
            return "off";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast. The switch has
    // no default label, so a compiler can warn when a new status lacks a case.
    return "available";
}

// Compares against toString for each listed status, so writing and parsing share one set of
// spellings. A status missing from allOwnerStatuses could be written but not read back. The match
// is exact: "away" is found, "Away" gives nullopt.
std::optional<OwnerStatus> parseOwnerStatus(std::string_view rawValue) {
    for (OwnerStatus status : allOwnerStatuses) {
        if (toString(status) == rawValue) return status;
    }
    return std::nullopt;
}

std::string_view toString(RequestKind kind) {
    switch (kind) {
        case RequestKind::approval:
            return "approval";
        case RequestKind::question:
            return "question";
    }
    return "approval";
}

std::optional<RequestKind> parseRequestKind(std::string_view rawValue) {
    for (RequestKind kind : allRequestKinds) {
        if (toString(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

OwnerStatusPolicy policy(OwnerStatus status) {
    switch (status) {
        case OwnerStatus::available:
            return {OwnerStatusPolicy::Hold{.notify = true}};
        case OwnerStatus::busy:
            return {OwnerStatusPolicy::Hold{.notify = false}};
        case OwnerStatus::away:
        case OwnerStatus::off:
            return {OwnerStatusPolicy::Decline{}};
    }
    // A status outside the enumeration is held with a notification, so no request is answered in
    // the user's name by accident.
    return {OwnerStatusPolicy::Hold{.notify = true}};
}

bool notifies(OwnerStatus status) {
    // Kept in a local because get_if returns a pointer into it. For away and off the pointer is
    // null, so the result is false; busy holds but has notify unset, which leaves available as the
    // one status that notifies.
    const OwnerStatusPolicy statusPolicy = policy(status);
    const auto* hold = std::get_if<OwnerStatusPolicy::Hold>(&statusPolicy.value);
    return hold != nullptr && hold->notify;
}

bool declines(OwnerStatus status) {
    return std::holds_alternative<OwnerStatusPolicy::Decline>(policy(status).value);
}

std::optional<std::string_view> defaultInstruction(OwnerStatus status, RequestKind kind) {
    switch (status) {
        case OwnerStatus::available:
        case OwnerStatus::busy:
            return std::nullopt;
        case OwnerStatus::away:
            return kind == RequestKind::approval
                       ? "I am away. Continue everything that needs no approval. Re-attempt gated commands "
                         "only "
                         "when nothing else remains; if denied again, end the turn listing what is owed."
                       : "I am away and cannot choose. Do not choose on my behalf. Carry on with whatever "
                         "needs "
                         "no answer, then end the turn listing the decisions still owed.";
        case OwnerStatus::off:
            return kind == RequestKind::approval
                       ? "I am done for the day. Stop now and end the turn listing what is owed."
                       : "I am done for the day. Stop now and list the decisions you need from me.";
    }
    return std::nullopt;
}

// Takes no request kind: a repeated approval and a repeated question get the same text, unlike in
// defaultInstruction.
std::optional<std::string_view> escalatedInstruction(OwnerStatus status) {
    switch (status) {
        case OwnerStatus::available:
        case OwnerStatus::busy:
            return std::nullopt;
        case OwnerStatus::away:
            return "Still away \u2014 stop retrying this. End the turn now, listing what is owed.";
        case OwnerStatus::off:
            return "Still off \u2014 stop. End the turn now, listing what is owed.";
    }
    return std::nullopt;
}

}  // namespace glim

namespace glim {

nlohmann::ordered_json toJson(OwnerStatus status) {
    return toString(status);
}

void fromJson(const nlohmann::json& json, OwnerStatus& status) {
    status = decodeRawValue(json, &parseOwnerStatus, "OwnerStatus");
}

nlohmann::ordered_json toJson(RequestKind kind) {
    return toString(kind);
}

void fromJson(const nlohmann::json& json, RequestKind& kind) {
    kind = decodeRawValue(json, &parseRequestKind, "RequestKind");
}

}  // namespace glim
