#pragma once

#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/SessionHost.hpp"
#include "GlimHookTransport/Decision/HookRequest.hpp"

// The approval request that one held Antigravity tool call becomes.
namespace glim::agy::HeldCallRequest {

// Tool input longer than this, as sorted compact JSON, is shown cut.
inline constexpr std::size_t shownInputCharacters = 1000;

// "<conversation>:<correlation>"
ApprovalID approvalID(const hooks::HookRequest& request);

ApprovalRequest make(const hooks::HookRequest& request, const std::optional<SessionHost>& host);

// The native payload's "workspacePaths": absolute texts as they are, file URLs of absolute paths
// as their paths; everything else skipped.
std::vector<std::string> workspacePaths(const std::optional<hooks::JSONObject>& native);

}  // namespace glim::agy::HeldCallRequest
