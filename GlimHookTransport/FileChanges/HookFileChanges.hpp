#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Model/ApprovalFileChange.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimHookTransport/Messages/JSONValue.hpp"

// Previews of the file changes a tool call proposes, for the approval card: line diffs of
// replacements, the contents of whole-file writes, and the sections of a patch. Every preview
// stays within one pair of limits; a change beyond them becomes the limit change for its path.
// Pure functions, safe on any thread.
namespace glim::hooks::HookFileChanges {

// A value at a limit passes; only one above it is too large.
inline constexpr std::size_t byteLimit = 131'072;
inline constexpr std::size_t lineLimit = 2'000;

inline constexpr std::string_view limitNote =
    "Proposed change exceeds the preview limit (128 KiB or 2,000 lines). Open the harness to inspect it.";

// For an edit or multi-edit tool call; the payload's first file path stands in for edits that
// name none.
std::vector<ApprovalFileChange> editPreview(const HookPayload& payload);

// For a whole-file write: the "content" of the tool input for the payload's first file path.
std::vector<ApprovalFileChange> writePreview(const HookPayload& payload);

// One change per path for the replacements in `input`: its "edits" array when it has one, else
// the input's own "old_string" and "new_string". The limits hold for the whole call, so an edit
// that does not fit spends nothing and a later, smaller one may still fit.
std::vector<ApprovalFileChange> replacementPreview(const JSONObject& input,
                                                   const std::optional<std::string>& fallbackPath);

// Always exactly one change: the contents, or the limit change.
std::vector<ApprovalFileChange> contentsPreview(const std::string& path, const std::string& contents);

// For a text from "*** Begin Patch" and a line feed to "*** End Patch": one change per section,
// and one more for the destination of each move. Anything else gives an empty list.
std::vector<ApprovalFileChange> patchPreview(std::string_view patch);

// The lines of a text, each with its line feed when it has one. Only a line feed ends a line;
// a carriage return followed by a line feed is one character, and so does not.
std::vector<std::string_view> lines(std::string_view text);

// The whole line diff of two texts without file or hunk headers: "-", "+" or " " before each
// line, then "\ Trailing newline added" or "… removed" when only one side ends in a line feed.
ApprovalFileChange lineDiff(const std::string& path, std::string_view oldText, std::string_view newText);

}  // namespace glim::hooks::HookFileChanges
