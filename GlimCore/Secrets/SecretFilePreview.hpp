#pragma once

#include <string>
#include <string_view>

#include "GlimCore/Model/ApprovalFileChange.hpp"

// Masks the preview of a change to a file that may hold secrets, so that an approval card shows
// which keys change but never a value. Pure functions, safe from any thread.
namespace glim::SecretFilePreview {

inline constexpr std::string_view placeholder = "value hidden";

// Shown under a masked change.
inline constexpr std::string_view noteText =
    "Secret values are hidden on the card. Review the original in the harness.";
// Follows noteText under a masked diff.
inline constexpr std::string_view diffNoteContinuation =
    " Keys are also hidden because an excerpt may begin inside a value.";

// The preview with every line masked; as many lines as the preview has ("\n" separates them).
//
// A diff keeps only each line's leading "+", "-" or space: an excerpt may begin inside a
// multi-line value, so no line can be trusted to hold a key. Whole contents keep the key and
// separator of each assignment ("KEY=value hidden"), blank lines stay blank and comments are
// hidden. From the first line that cannot be read as a one-line assignment (indented, not an
// assignment, or a value that may go on over the next lines or be built at run time) every
// later non-blank line is hidden whole; so is the rest after a line whose reading runs out of
// time, which is logged.
std::string mask(std::string_view preview, ApprovalFileChange::Format format);

// noteText, without the continuation for diffs.
std::string note();

}  // namespace glim::SecretFilePreview
