#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glim {

// The change an agent proposes for one file, shown with its approval request.
struct ApprovalFileChange {
    // What `preview` holds.
    enum class Format {
        diff,      // the changed lines, each beginning with "+", "-" or a space (context)
        contents,  // the proposed contents of the whole file
    };

    std::string path;  // as the harness names it
    Format format;
    std::optional<std::string> preview;
    std::optional<std::int64_t> additions;
    std::optional<std::int64_t> deletions;
    // Shown with the change: why there is no preview, or that values are hidden.
    std::optional<std::string> note;

    bool operator==(const ApprovalFileChange&) const = default;
};

std::string_view toString(ApprovalFileChange::Format format);
std::optional<ApprovalFileChange::Format> parseApprovalFileChangeFormat(std::string_view rawValue);

// {"path", "format", "preview", "additions", "deletions", "note"}, absent fields left out.
nlohmann::ordered_json toJson(const ApprovalFileChange& change);
// Throws glim::DecodingError when "path" or "format" is missing, "format" is no raw value, or a
// field has the wrong type.
void fromJson(const nlohmann::json& json, ApprovalFileChange& change);

}  // namespace glim
