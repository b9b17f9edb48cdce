/*
 * Turns the adapter enums and the capability record into JSON and back. The toString functions are
 * the single source of the enum names: parsing searches the list of all values for one whose name
 * matches, and the JSON functions for the enums go through the same pair. The record is written
 * and read field by field, with required and optional keys treated differently, so the two long
 * functions must name the same keys with the same kind.
 */
#include "GlimCore/Adapters/AdapterCapabilities.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "GlimCore/Model/EnumerationJson.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"

namespace glim {

// The views point at string literals, so they stay valid for the whole run. These names are also
// the JSON form, so changing one makes stored values unreadable.
std::string_view toString(ResolutionMechanism mechanism) {
    switch (mechanism) {
        case ResolutionMechanism::hookDecision:
            return "hookDecision";
        case ResolutionMechanism::keystrokeInjection:
            return "keystrokeInjection";
    }
    // Reached only for a number cast to the enum that matches no enumerator. The switch has no
    // default, which lets a compiler warn when a new enumerator has no case.
    return "hookDecision";
}

// Matches exactly, including case: "hookDecision" is found, "hookdecision" gives nullopt. A new
// enumerator must also be added to the array of all values, or its name can be written but not
// parsed.
std::optional<ResolutionMechanism> parseResolutionMechanism(std::string_view rawValue) {
    for (ResolutionMechanism mechanism : allResolutionMechanisms) {
        if (toString(mechanism) == rawValue) return mechanism;
    }
    return std::nullopt;
}

std::string_view toString(TimingFidelity fidelity) {
    switch (fidelity) {
        case TimingFidelity::realtime:
            return "realtime";
        case TimingFidelity::nearRealtime:
            return "nearRealtime";
        case TimingFidelity::lossy:
            return "lossy";
    }
    // An unknown value falls back to the lowest level, so it never claims better timing than the
    // adapter has.
    return "lossy";
}

std::optional<TimingFidelity> parseTimingFidelity(std::string_view rawValue) {
    for (TimingFidelity fidelity : allTimingFidelities) {
        if (toString(fidelity) == rawValue) return fidelity;
    }
    return std::nullopt;
}

// Both optionals are tested before they are dereferenced, and the order of the && terms guarantees
// it. An empty list gives false just as an absent one does. Names are compared exactly, so "Read"
// does not match "read".
bool AdapterCapabilities::onlyReads(const std::optional<std::string>& toolName) const {
    return toolName && readOnlyToolNames &&
           std::find(readOnlyToolNames->begin(), readOnlyToolNames->end(), *toolName) !=
               readOnlyToolNames->end();
}

}  // namespace glim

namespace glim {

nlohmann::ordered_json toJson(ResolutionMechanism mechanism) {
    return toString(mechanism);
}

void fromJson(const nlohmann::json& json, ResolutionMechanism& mechanism) {
    // The type name is passed along as text beside the parser, as the helper cannot get it from
    // the function pointer.
    mechanism = decodeRawValue(json, &parseResolutionMechanism, "ResolutionMechanism");
}

nlohmann::ordered_json toJson(TimingFidelity fidelity) {
    return toString(fidelity);
}

void fromJson(const nlohmann::json& json, TimingFidelity& fidelity) {
    fidelity = decodeRawValue(json, &parseTimingFidelity, "TimingFidelity");
}

// The ordered JSON type keeps keys in the order of insertion, so the order of these statements is
// the order in the output. Moving a line changes the text but not what is read back.
nlohmann::ordered_json toJson(const AdapterCapabilities& c) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["resolvesApprovals"] = c.resolvesApprovals;
    json::setOptional(object, "resolutionMechanism", c.resolutionMechanism);
    object["reportsApprovalRequests"] = c.reportsApprovalRequests;
    object["reportsInputRequests"] = c.reportsInputRequests;
    object["resolvesInputRequests"] = c.resolvesInputRequests;
    object["reportsToolCalls"] = c.reportsToolCalls;
    // Left out when unset, instead of being written as false, so that "not declared" and "declared
    // as no" remain distinct after a round trip.
    json::setOptional(object, "reportsToolOutcomes", c.reportsToolOutcomes);
    object["reportsFilePaths"] = c.reportsFilePaths;
    object["reportsApprovalDiff"] = c.reportsApprovalDiff;
    json::setOptional(object, "reportsShellApprovalCommands", c.reportsShellApprovalCommands);
    json::setOptional(object, "protectedFilePathPatterns", c.protectedFilePathPatterns);
    json::setOptional(object, "readOnlyToolNames", c.readOnlyToolNames);
    object["reportsErrors"] = c.reportsErrors;
    object["reportsTokenUsage"] = c.reportsTokenUsage;
    object["reportsUsageLimits"] = c.reportsUsageLimits;
    object["reportsContextCompaction"] = c.reportsContextCompaction;
    object["reportsSessionTitle"] = c.reportsSessionTitle;
    object["reportsAssistantOutput"] = c.reportsAssistantOutput;
    object["reportsToolOutput"] = c.reportsToolOutput;
    object["reportsResumeCommand"] = c.reportsResumeCommand;
    object["discoversExistingSessions"] = c.discoversExistingSessions;
    // Converted by hand to get the name. By default the JSON library stores an enum as its number,
    // which would give 2 instead of "realtime" and could not be parsed back by name.
    object["timingFidelity"] = toJson(c.timingFidelity);
    object["deliversDecisionReason"] = c.deliversDecisionReason;
    object["declinesInputRequests"] = c.declinesInputRequests;
    object["requestsCompletionHandoffs"] = c.requestsCompletionHandoffs;
    object["passesThroughRequests"] = c.passesThroughRequests;
    object["reportsSubagentTree"] = c.reportsSubagentTree;
    json::setOptional(object, "explainsScripts", c.explainsScripts);
    json::setOptional(object, "interruptsTurns", c.interruptsTurns);
    json::setOptional(object, "supervisable", c.supervisable);
    return object;
}

// Assigns straight into c, one field after another. If a key fails to decode partway, the fields
// before it have already been overwritten, so c should not be used after a failure. A field added
// as required makes older JSON without it fail; one added as optional does not.
void fromJson(const nlohmann::json& json, AdapterCapabilities& c) {
    c.resolvesApprovals = json::required<bool>(json, "resolvesApprovals");
    c.resolutionMechanism = json::optional<ResolutionMechanism>(json, "resolutionMechanism");
    c.reportsApprovalRequests = json::required<bool>(json, "reportsApprovalRequests");
    c.reportsInputRequests = json::required<bool>(json, "reportsInputRequests");
    c.resolvesInputRequests = json::required<bool>(json, "resolvesInputRequests");
    c.reportsToolCalls = json::required<bool>(json, "reportsToolCalls");
    // Optional here because toJson may leave the key out; each setOptional there needs its
    // json::optional here.
    c.reportsToolOutcomes = json::optional<bool>(json, "reportsToolOutcomes");
    c.reportsFilePaths = json::required<bool>(json, "reportsFilePaths");
    c.reportsApprovalDiff = json::required<bool>(json, "reportsApprovalDiff");
    c.reportsShellApprovalCommands = json::optional<bool>(json, "reportsShellApprovalCommands");
    c.protectedFilePathPatterns = json::optional<std::vector<std::string>>(json, "protectedFilePathPatterns");
    c.readOnlyToolNames = json::optional<std::vector<std::string>>(json, "readOnlyToolNames");
    c.reportsErrors = json::required<bool>(json, "reportsErrors");
    c.reportsTokenUsage = json::required<bool>(json, "reportsTokenUsage");
    c.reportsUsageLimits = json::required<bool>(json, "reportsUsageLimits");
    c.reportsContextCompaction = json::required<bool>(json, "reportsContextCompaction");
    c.reportsSessionTitle = json::required<bool>(json, "reportsSessionTitle");
    c.reportsAssistantOutput = json::required<bool>(json, "reportsAssistantOutput");
    c.reportsToolOutput = json::required<bool>(json, "reportsToolOutput");
    c.reportsResumeCommand = json::required<bool>(json, "reportsResumeCommand");
    c.discoversExistingSessions = json::required<bool>(json, "discoversExistingSessions");
    c.timingFidelity = json::required<TimingFidelity>(json, "timingFidelity");
    c.deliversDecisionReason = json::required<bool>(json, "deliversDecisionReason");
    c.declinesInputRequests = json::required<bool>(json, "declinesInputRequests");
    c.requestsCompletionHandoffs = json::required<bool>(json, "requestsCompletionHandoffs");
    c.passesThroughRequests = json::required<bool>(json, "passesThroughRequests");
    c.reportsSubagentTree = json::required<bool>(json, "reportsSubagentTree");
    c.explainsScripts = json::optional<bool>(json, "explainsScripts");
    c.interruptsTurns = json::optional<bool>(json, "interruptsTurns");
    c.supervisable = json::optional<bool>(json, "supervisable");
}

}  // namespace glim
