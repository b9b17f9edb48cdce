/*
 * Chooses a preview reader by tool name and hands it the payload, or for ApplyPatch the patch text
 * alone.
 */
#include "GlimAdapterZcode/Hooks/ZcodeFileChanges.hpp"

#include <string>

#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"

namespace glim::zcode {

std::vector<ApprovalFileChange> proposedFileChanges(const hooks::HookPayload& payload) {
    if (!payload.toolName) return {};
    const std::string& name = *payload.toolName;
    if (name == "Edit" || name == "MultiEdit") return hooks::HookFileChanges::editPreview(payload);
    if (name == "Write") return hooks::HookFileChanges::writePreview(payload);
    if (name != "ApplyPatch" || !payload.toolInput) return {};
    const auto patch = payload.toolInput->find("patch_text");
    if (patch == payload.toolInput->end()) return {};
    // get_ptr gives null instead of throwing when the value is not a string, so a malformed
    // patch_text yields no changes.
    const auto* text = patch->second.json.get_ptr<const std::string*>();
    return text ? hooks::HookFileChanges::patchPreview(*text) : std::vector<ApprovalFileChange>{};
}

}  // namespace glim::zcode
