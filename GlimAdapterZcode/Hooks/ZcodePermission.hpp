#pragma once

#include <string>
#include <variant>
#include <vector>

#include "GlimCore/Model/ApprovalFileChange.hpp"
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/InputRequest.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/Date.hpp"

// What a ZCode "PermissionRequest" asks: the agent's questions when the tool is AskUserQuestion
// with questions that parse, otherwise an approval of the tool call. Pure functions.
namespace glim::zcode::ZcodePermission {

struct Context {
    SessionID session{};
    // The session id, a colon and the correlation key.
    std::string identifier{};
    Date receivedAt{};
    // Held on the decision socket, so it can be answered from here.
    bool live = false;
    SessionLocation whereToGo{};
};

std::variant<ApprovalRequest, InputRequest> request(const hooks::HookPayload& payload,
                                                    const Context& context);
// The tool's own file paths, then each proposed change's, every path once in first-seen order.
std::vector<std::string> approvalFilePaths(const hooks::HookPayload& payload,
                                           const std::vector<ApprovalFileChange>& changes);

}  // namespace glim::zcode::ZcodePermission
