#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// How an adapter delivers a decision to the waiting harness.
enum class ResolutionMechanism {
    hookDecision,        // the decision answers the harness's blocking hook request
    keystrokeInjection,  // the decision is typed into the harness's terminal
};

inline constexpr std::array<ResolutionMechanism, 2> allResolutionMechanisms = {
    ResolutionMechanism::hookDecision, ResolutionMechanism::keystrokeInjection};

std::string_view toString(ResolutionMechanism mechanism);
std::optional<ResolutionMechanism> parseResolutionMechanism(std::string_view rawValue);

// How closely an adapter's event times follow the harness. The values are the fidelity levels,
// so the built-in comparison reads "at least near real time" as `fidelity >= nearRealtime`.
enum class TimingFidelity { realtime = 2, nearRealtime = 1, lossy = 0 };

inline constexpr std::array<TimingFidelity, 3> allTimingFidelities = {
    TimingFidelity::realtime, TimingFidelity::nearRealtime, TimingFidelity::lossy};

std::string_view toString(TimingFidelity fidelity);
std::optional<TimingFidelity> parseTimingFidelity(std::string_view rawValue);

// What an adapter reports and can do. An absent optional flag means the adapter does not declare
// the feature; readers treat it as no, but it is not equal to an explicit no.
struct AdapterCapabilities {
    bool resolvesApprovals = false;
    std::optional<ResolutionMechanism> resolutionMechanism{};
    bool reportsApprovalRequests = false;
    bool reportsInputRequests = false;
    bool resolvesInputRequests = false;
    bool reportsToolCalls = false;
    std::optional<bool> reportsToolOutcomes{};
    bool reportsFilePaths = false;
    bool reportsApprovalDiff = false;
    std::optional<bool> reportsShellApprovalCommands{};
    // Added to risk classification as paths this harness treats as protected.
    std::optional<std::vector<std::string>> protectedFilePathPatterns{};
    // The harness's tools that only read, by its own names: where such a tool reads changes
    // nothing, so its paths are checked as reads, never as writes.
    std::optional<std::vector<std::string>> readOnlyToolNames{};
    bool reportsErrors = false;
    bool reportsTokenUsage = false;
    bool reportsUsageLimits = false;
    bool reportsContextCompaction = false;
    bool reportsSessionTitle = false;
    bool reportsAssistantOutput = false;
    bool reportsToolOutput = false;
    bool reportsResumeCommand = false;
    bool discoversExistingSessions = false;
    TimingFidelity timingFidelity = TimingFidelity::lossy;
    bool deliversDecisionReason = false;
    bool declinesInputRequests = false;
    bool requestsCompletionHandoffs = false;
    bool passesThroughRequests = false;
    bool reportsSubagentTree = false;
    std::optional<bool> explainsScripts{};
    std::optional<bool> interruptsTurns{};
    std::optional<bool> supervisable{};

    // The tool is one of `readOnlyToolNames`; an absent name or list never is.
    bool onlyReads(const std::optional<std::string>& toolName) const;

    bool operator==(const AdapterCapabilities&) const = default;
};

nlohmann::ordered_json toJson(ResolutionMechanism mechanism);
void fromJson(const nlohmann::json& json, ResolutionMechanism& mechanism);
nlohmann::ordered_json toJson(TimingFidelity fidelity);
void fromJson(const nlohmann::json& json, TimingFidelity& fidelity);
// One key per field; the optional ones only when present.
nlohmann::ordered_json toJson(const AdapterCapabilities& capabilities);
void fromJson(const nlohmann::json& json, AdapterCapabilities& capabilities);

}  // namespace glim
