#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::codex {

// VS Code's user settings.json, JSON with comments, read and changed in exactly one top-level
// member, "chatgpt.cliExecutable". The text is scanned once into byte ranges of tokens; an edit
// replaces the bytes of that member's value (or inserts or removes the member), so comments, order,
// line ends and indentation stay byte for byte. Trailing commas and a leading byte-order mark are
// accepted, as VS Code accepts them; when the member appears twice the last one counts, as VS Code
// reads it. Every failure is an EditorSetupError with `invalidSettings`.
class EditorSettingsDocument {
public:
    static constexpr std::string_view memberName = "chatgpt.cliExecutable";
    static constexpr std::string_view invalidSettings =
        "Check VS Code\u2019s settings.json for invalid JSON or duplicate executable settings.";

    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool operator==(const Range&) const = default;
    };

    static EditorSettingsDocument parse(std::string text);
    // The file's bytes; no file reads as "{}".
    static EditorSettingsDocument parseFile(const std::optional<std::string>& bytes);

    const std::string& text() const { return text_; }
    // The member's value as a string; none when the member is missing, null or not a string.
    std::optional<std::string> executable() const;
    // The member's value exactly as it stands (a string literal with its quotes, or null).
    std::optional<std::string> rawExecutable() const;
    // The text with the member's value set to `raw` (null or a JSON string literal), or without
    // the member when `raw` is none. The result is read back and must carry exactly that value.
    std::string withRawExecutable(const std::optional<std::string>& raw) const;

    bool operator==(const EditorSettingsDocument&) const = default;

private:
    EditorSettingsDocument(std::string text, std::vector<Range> tokens, std::optional<std::size_t> keyIndex)
        : text_(std::move(text)), tokens_(std::move(tokens)), keyIndex_(keyIndex) {}

    std::string_view token(std::size_t index) const;

    std::string text_;
    std::vector<Range> tokens_;  // comments left out
    std::optional<std::size_t> keyIndex_;
};

// The JSON string literal of a path, forward slashes left as they are.
std::string jsonStringLiteral(const std::string& value);

}  // namespace glim::codex
