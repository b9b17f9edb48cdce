#pragma once

#include <vector>

#include "GlimCore/Model/ApprovalFileChange.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"

namespace glim::zcode {

// The file changes a ZCode tool call proposes, by its exact tool name: edits and writes as the
// shared previews read them, and ApplyPatch from its "patch_text" string; nothing for any other
// tool.
std::vector<ApprovalFileChange> proposedFileChanges(const hooks::HookPayload& payload);

}  // namespace glim::zcode
