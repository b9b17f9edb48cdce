#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "GlimSystem/Url/Url.hpp"

namespace glim {

// A script to explain: the text shown and sent, its kind label, and the text cut into the
// numbered display lines that an explanation refers to. The segments are built from the text
// once, so the numbers a prompt gives and an answer cites stay the same.
class ScriptSource {
public:
    struct Segment {
        std::string text{};
        bool continues = false;  // a further segment of the same physical line

        bool operator==(const Segment&) const = default;
    };

    // What a waiting command offers to explain, without opening any file.
    enum class Candidate { none, embedded, repositoryFile };

    // The command carries the script itself; kind is the label.
    struct Embedded {
        std::string kind{};
        bool operator==(const Embedded&) const = default;
    };
    // The command runs a script file, opened from root through parts without following links.
    struct File {
        std::string path{};  // as written in the command
        sys::Url root{};
        std::vector<std::string> parts{};  // components below root, none empty
        bool ownedOnly = false;            // the file must belong to the user running us
        bool operator==(const File&) const = default;
    };
    struct NoScript {
        bool operator==(const NoScript&) const = default;
    };
    using Classification = std::variant<Embedded, File, NoScript>;

    // A temporary directory as a command may name it, and where it really is.
    struct TemporaryDirectory {
        std::string path{};
        sys::Url location{};
        bool operator==(const TemporaryDirectory&) const = default;
    };

    // Characters are grapheme clusters; sizes are UTF-8 bytes.
    static constexpr std::size_t lineWidth = 100;
    static constexpr std::size_t longCommandLength = 160;
    static constexpr std::size_t maximumCommandBytes = 128'000;
    static constexpr std::size_t maximumFileBytes = 64'000;

    ScriptSource();
    ScriptSource(std::string text, std::string kind, bool hasScriptBody);

    const std::string& text() const { return text_; }
    const std::string& kind() const { return kind_; }  // "Python heredoc", "Shell command", …
    bool hasScriptBody() const { return hasScriptBody_; }
    const std::vector<Segment>& segments() const { return segments_; }

    // The numbered lines of the prompt; an answer's line numbers index them from 1.
    std::vector<std::string> segmentTexts() const;
    // Physical lines: segments that do not continue another.
    std::size_t lineCount() const;
    // What a provider is asked: the answer format, then the numbered segments.
    std::string explainPrompt() const;

    // The written paths are the session's written files as the agent store records them.
    static Classification classify(std::string_view command, const std::optional<sys::Url>& repositoryRoot,
                                   const std::optional<sys::Url>& workingDirectory,
                                   const std::set<std::string>& writtenFiles);
    static Candidate hasScript(std::string_view command, const std::optional<sys::Url>& repositoryRoot,
                               const std::optional<sys::Url>& workingDirectory,
                               const std::set<std::string>& writtenFiles);
    // Throws ScriptExplainError::scriptTooLarge for an oversized command; a script file that
    // cannot be read safely gives the plain "Shell command" source.
    static ScriptSource load(std::string_view command, const std::optional<sys::Url>& repositoryRoot,
                             const std::optional<sys::Url>& workingDirectory,
                             const std::set<std::string>& writtenFiles);

    // Whether shell text has control flow, or several commands over several lines.
    static bool isCompound(std::string_view text);
    // The command a shell wrapper runs, without leading variable assignments.
    static std::string runTarget(std::string_view text);
    static std::vector<TemporaryDirectory> temporaryDirectories();

    bool operator==(const ScriptSource&) const = default;

private:
    std::string text_;
    std::string kind_;
    bool hasScriptBody_ = false;
    std::vector<Segment> segments_;
};

}  // namespace glim
