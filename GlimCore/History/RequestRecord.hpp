#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/HashCombine.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimCore/Risk/OperationRisk.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {

// One request that waited for the owner, as the answered history keeps it.
struct RequestRecord {
    // The identity of one waiting request across launches.
    struct ID {
        SessionID session{};
        PendingRequestID request{};

        // 64 lower-case hexadecimal digits: SHA-256 of the harness, native session, kind word
        // ("approval" or "input") and request texts, each prefixed by its UTF-8 length and a
        // colon. Cleared requests are remembered on disk by this text alone, so it must never
        // change.
        std::string digest() const;

        bool operator==(const ID&) const = default;
        // Only so identifiers can key sorted containers.
        auto operator<=>(const ID&) const = default;
    };

    static constexpr std::size_t harnessNameLimit = 100;
    static constexpr std::size_t headlineLimit = 160;

    ID id{};
    std::string harnessName{};
    // The canonical file-URL text (sys::canonicalFileURLText), so records of one repository
    // match whatever spelling the harness reported; another absolute URL is kept as written.
    std::optional<std::string> repository{};
    std::string headline{};
    // Absent for questions and for approvals nobody classified.
    std::optional<OperationRisk> risk{};
    Date blockedAt{};
    Date firstObservedAt{};

    // The record with harness-supplied texts made safe to store: control characters escaped
    // (tabs and line feeds too), the name cut to 100 characters and the headline to 160. A
    // repository that reading would refuse (an empty URL, from a harness that reported no
    // directory) is left out rather than stored unreadable.
    static RequestRecord make(ID id, std::string_view harnessName, const std::optional<sys::Url>& repository,
                              std::string_view headline, std::optional<OperationRisk> risk, Date blockedAt,
                              Date firstObservedAt);

    bool operator==(const RequestRecord&) const = default;
};

// The stored forms of the answered history, keys in the order written here:
//   ID:            {"session":…,"request":…}
//   RequestRecord: {"id","harnessName","repository"?,"headline","risk"?,"blockedAt","firstObservedAt"}
// Reading normalises "repository" to its canonical text and does not re-apply the length limits.
nlohmann::ordered_json toJson(const RequestRecord::ID& id);
void fromJson(const nlohmann::json& json, RequestRecord::ID& id);
nlohmann::ordered_json toJson(const RequestRecord& record);
void fromJson(const nlohmann::json& json, RequestRecord& record);

}  // namespace glim

template <>
struct std::hash<glim::RequestRecord::ID> {
    std::size_t operator()(const glim::RequestRecord::ID& id) const noexcept {
        return glim::combineHash(std::hash<glim::SessionID>{}(id.session),
                                 std::hash<glim::PendingRequestID>{}(id.request));
    }
};
