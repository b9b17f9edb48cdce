/*
 * Converts a proposed file change to and from JSON. The format names are spelled in toString
 * alone, and parsing compares against its results, so writing and reading agree on them.
 */
#include "GlimCore/Model/ApprovalFileChange.hpp"

#include <utility>

#include <fmt/format.h>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

std::string_view toString(ApprovalFileChange::Format format) {
    switch (format) {
        case ApprovalFileChange::Format::diff:
            return "diff";
        case ApprovalFileChange::Format::contents:
            return "contents";
    }
    // Reached by a value that has no case above, which is then written as "diff".
    return "diff";
}

std::optional<ApprovalFileChange::Format> parseApprovalFileChangeFormat(std::string_view rawValue) {
    // A new format must join this list too, or it could be written but not read back. The match is
    // exact: "Diff" gives nullopt.
    for (auto format : {ApprovalFileChange::Format::diff, ApprovalFileChange::Format::contents}) {
        if (toString(format) == rawValue) return format;
    }
    return std::nullopt;
}

nlohmann::ordered_json toJson(const ApprovalFileChange& change) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["path"] = change.path;
    json["format"] = toString(change.format);
    json::setOptional(json, "preview", change.preview);
    json::setOptional(json, "additions", change.additions);
    json::setOptional(json, "deletions", change.deletions);
    json::setOptional(json, "note", change.note);
    return json;
}

void fromJson(const nlohmann::json& json, ApprovalFileChange& change) {
    std::string path = json::required<std::string>(json, "path");
    const std::string rawFormat = json::required<std::string>(json, "format");
    const std::optional<ApprovalFileChange::Format> format = parseApprovalFileChangeFormat(rawFormat);
    if (!format) {
        // The parser reports failure only as nullopt, so the error is made here and tied to its
        // key.
        throw DecodingError::dataCorrupted(
            fmt::format("Cannot initialize Format from invalid String value {}", rawFormat))
            .within("format");
    }
    // The new value is complete before it is assigned, so a field that throws leaves change
    // untouched.
    change = ApprovalFileChange{
        .path = std::move(path),
        .format = *format,
        .preview = json::optional<std::string>(json, "preview"),
        .additions = json::optional<std::int64_t>(json, "additions"),
        .deletions = json::optional<std::int64_t>(json, "deletions"),
        .note = json::optional<std::string>(json, "note"),
    };
}

}  // namespace glim
