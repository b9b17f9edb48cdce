#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimCore/Watch/WatchProvider.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// The Watch ledger file `watch/ledger.json`: the owner's consent to harness pairs, the watchers
// assigned, the letter attempts spent, the end notes of finished watches and the repository
// rules. Written compact in declared order; optional members are left out, never null.
struct WatchLedgerDocument {
    static constexpr std::int64_t currentVersion = 1;

    // Consent to let `watcher` read sessions of `source`, for this recipient and endpoint; the
    // letter model is not part of it.
    struct Pair {
        HarnessID source{};
        HarnessID watcher{};
        std::string recipient{};
        std::optional<std::string> endpoint{};

        bool operator==(const Pair&) const = default;
    };

    struct Selection {
        UUID id{};
        SessionID session{};
        WatchProvider provider{};
        Date startedAt{};                         // when the watch began to cover the session
        std::optional<Date> budgetStoppedAt{};    // a budget ran out
        std::optional<Date> stopLetterAt{};       // the owner asked for a final letter up to here
        std::optional<bool> stopLetterStarted{};  // the final letter's attempt was counted
        std::optional<Date> checkpoint{};         // of the last counted checkpoint letter

        bool operator==(const Selection&) const = default;
    };

    struct EndNote {
        SessionID session{};
        Date completedAt{};
        std::optional<WatchLetter> letter{};
        std::optional<std::string> unavailableReason{};

        bool operator==(const EndNote&) const = default;
    };

    // Watch every new session of `source` in `repository` with `provider`.
    struct RepositoryRule {
        UUID id{};
        std::string repository{};  // canonical file-URL text, links resolved
        HarnessID source{};
        WatchProvider provider{};
        Date createdAt{};

        bool operator==(const RepositoryRule&) const = default;
    };

    struct SessionSpend {
        SessionID session{};
        std::int64_t calls = 0;

        bool operator==(const SessionSpend&) const = default;
    };

    struct DaySpend {
        Date day{};  // the start of the local day the count belongs to
        std::int64_t calls = 0;

        bool operator==(const DaySpend&) const = default;
    };

    std::int64_t version = currentVersion;
    std::vector<Pair> pairs{};
    std::vector<Selection> selections{};  // in the order of assignment
    std::vector<SessionSpend> sessionSpend{};
    std::map<std::string, DaySpend> dailySpend{};  // by watcher harness identifier
    std::vector<EndNote> endNotes{};
    // Absent until the first rule or opt-out; once present, kept even when empty.
    std::optional<std::vector<RepositoryRule>> repositoryRules{};
    std::optional<std::vector<SessionID>> repositoryOptOuts{};

    bool operator==(const WatchLedgerDocument&) const = default;
};

nlohmann::ordered_json toJson(const WatchLedgerDocument::Pair& pair);
void fromJson(const nlohmann::json& json, WatchLedgerDocument::Pair& pair);
nlohmann::ordered_json toJson(const WatchLedgerDocument::Selection& selection);
void fromJson(const nlohmann::json& json, WatchLedgerDocument::Selection& selection);
nlohmann::ordered_json toJson(const WatchLedgerDocument::EndNote& note);
void fromJson(const nlohmann::json& json, WatchLedgerDocument::EndNote& note);
nlohmann::ordered_json toJson(const WatchLedgerDocument::RepositoryRule& rule);
void fromJson(const nlohmann::json& json, WatchLedgerDocument::RepositoryRule& rule);
nlohmann::ordered_json toJson(const WatchLedgerDocument::SessionSpend& spend);
void fromJson(const nlohmann::json& json, WatchLedgerDocument::SessionSpend& spend);
nlohmann::ordered_json toJson(const WatchLedgerDocument::DaySpend& spend);
void fromJson(const nlohmann::json& json, WatchLedgerDocument::DaySpend& spend);
nlohmann::ordered_json toJson(const WatchLedgerDocument& document);
void fromJson(const nlohmann::json& json, WatchLedgerDocument& document);

}  // namespace glim
