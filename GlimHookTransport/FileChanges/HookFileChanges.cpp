#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace glim::hooks::HookFileChanges {
namespace {

constexpr std::string_view replacementSeparator = "\n@@ next replacement @@\n";
constexpr std::string_view contentsNote =
    "Proposed contents \u00b7 previous contents were not supplied; change size is unknown.";
constexpr std::string_view allMatchesNote =
    "Replacement excerpt \u00b7 applies to all matches; total change size is unknown.";
constexpr std::string_view excerptNote =
    "Replacement excerpt \u00b7 not the whole file. Counts describe the supplied replacement";
constexpr std::string_view deleteNote =
    "Deletes this file \u00b7 previous contents were not supplied; change size is unknown.";

ApprovalFileChange limitChange(std::string path) {
    return ApprovalFileChange{
        .path = std::move(path),
        .format = ApprovalFileChange::Format::diff,
        .preview = std::nullopt,
        .additions = std::nullopt,
        .deletions = std::nullopt,
        .note = std::string(limitNote),
    };
}

// A line feed ends a line unless a carriage return comes just before it: the two are then one
// character. No other character joins a line feed, so bytes decide it.
bool isLineEnd(std::string_view text, std::size_t index) {
    return text[index] == '\n' && (index == 0 || text[index - 1] != '\r');
}

bool endsWithLineFeed(std::string_view text) {
    return !text.empty() && isLineEnd(text, text.size() - 1);
}

std::size_t lineCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (isLineEnd(text, index)) ++count;
    }
    if (!text.empty() && !endsWithLineFeed(text)) ++count;
    return count;
}

std::string_view withoutLineFeed(std::string_view line) {
    return endsWithLineFeed(line) ? line.substr(0, line.size() - 1) : line;
}

// Which old lines are removed and which new lines inserted by a shortest edit script (Myers).
// The trace keeps, for each edit distance d, the furthest x on diagonals -d…d; x never exceeds
// the line limit, so 16 bits hold it.
struct EditScript {
    std::vector<bool> removed;
    std::vector<bool> inserted;
};

EditScript shortestEditScript(const std::vector<std::string_view>& oldLines,
                              const std::vector<std::string_view>& newLines) {
    const int n = static_cast<int>(oldLines.size());
    const int m = static_cast<int>(newLines.size());
    const int maximum = n + m;
    EditScript script{std::vector<bool>(oldLines.size(), false), std::vector<bool>(newLines.size(), false)};
    std::vector<int> furthest(2 * static_cast<std::size_t>(maximum) + 3, 0);
    const auto at = [&](int k) -> int& { return furthest[static_cast<std::size_t>(k + maximum + 1)]; };
    std::vector<std::int16_t> trace;
    const auto traced = [&](int d, int k) {
        return static_cast<int>(trace[static_cast<std::size_t>(d * d + k + d)]);
    };
    // From diagonal k at distance d, whether the last move came down from diagonal k + 1.
    const auto cameDown = [](int d, int k, int left, int right) { return k == -d || (k != d && left < right); };

    int distance = 0;
    for (int d = 0; d <= maximum; ++d) {
        bool reached = false;
        for (int k = -d; k <= d; k += 2) {
            int x = cameDown(d, k, at(k - 1), at(k + 1)) ? at(k + 1) : at(k - 1) + 1;
            int y = x - k;
            while (x < n && y < m && oldLines[static_cast<std::size_t>(x)] == newLines[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x >= n && y >= m) reached = true;
        }
        for (int k = -d; k <= d; ++k) trace.push_back(static_cast<std::int16_t>(at(k)));
        if (reached) {
            distance = d;
            break;
        }
    }

    int x = n;
    int y = m;
    for (int d = distance; d > 0; --d) {
        const int k = x - y;
        const bool down = cameDown(d, k, k - 1 >= -(d - 1) ? traced(d - 1, k - 1) : 0,
                                   k + 1 <= d - 1 ? traced(d - 1, k + 1) : 0);
        const int previousK = down ? k + 1 : k - 1;
        const int previousX = traced(d - 1, previousK);
        const int previousY = previousX - previousK;
        if (down) {
            script.inserted[static_cast<std::size_t>(previousY)] = true;
        } else {
            script.removed[static_cast<std::size_t>(previousX)] = true;
        }
        x = previousX;
        y = previousY;
    }
    return script;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) result += separator;
        result += parts[index];
    }
    return result;
}

ApprovalFileChange mergedReplacementChange(const std::string& path, const std::vector<ApprovalFileChange>& changes) {
    std::size_t previewBytes = 0;
    for (const ApprovalFileChange& change : changes) {
        if (!change.preview) return limitChange(path);
        previewBytes += change.preview->size();
    }
    if (previewBytes > byteLimit) return limitChange(path);

    std::vector<std::string> previews;
    previews.reserve(changes.size());
    for (const ApprovalFileChange& change : changes) previews.push_back(*change.preview);
    ApprovalFileChange merged{
        .path = path,
        .format = ApprovalFileChange::Format::diff,
        .preview = joined(previews, replacementSeparator),
        .additions = std::nullopt,
        .deletions = std::nullopt,
        .note = std::nullopt,
    };
    const bool allCounted = std::all_of(changes.begin(), changes.end(), [](const ApprovalFileChange& change) {
        return change.additions && change.deletions;
    });
    if (allCounted) {
        std::int64_t additions = 0;
        std::int64_t deletions = 0;
        for (const ApprovalFileChange& change : changes) {
            additions += *change.additions;
            deletions += *change.deletions;
        }
        merged.additions = additions;
        merged.deletions = deletions;
        merged.note = std::string(excerptNote) + (changes.size() >= 2 ? "s." : ".");
    } else {
        merged.note = std::string(allMatchesNote);
    }
    return merged;
}

// The members of one edit that a replacement reads, from the input itself or an "edits" element.
struct Edit {
    const nlohmann::json* filePath = nullptr;
    const nlohmann::json* oldString = nullptr;
    const nlohmann::json* newString = nullptr;
    const nlohmann::json* replaceAll = nullptr;
};

const nlohmann::json* member(const JSONObject& object, const std::string& key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second.json;
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

template <class Object>
Edit editOf(const Object& object) {
    return Edit{member(object, "file_path"), member(object, "old_string"), member(object, "new_string"),
                member(object, "replace_all")};
}

std::vector<Edit> editsOf(const JSONObject& input) {
    const nlohmann::json* edits = member(input, "edits");
    if (!edits || !edits->is_array()) return {editOf(input)};
    std::vector<Edit> result;
    for (const nlohmann::json& element : *edits) {
        if (element.is_object()) result.push_back(editOf(element));
    }
    return result;
}

// The scan of a patch text, one line at a time.
struct PatchScan {
    bool tooLarge = false;
    std::vector<ApprovalFileChange> result{};
    std::optional<std::string> currentPath{};
    std::vector<std::string_view> currentLines{};
    std::size_t patchLineCount = 0;  // section lines of the whole patch so far
    std::int64_t additions = 0;
    std::int64_t deletions = 0;
    bool deletes = false;
    std::optional<std::string> moveDestination{};

    void finishSection() {
        const std::string& path = *currentPath;
        if (tooLarge || patchLineCount > lineLimit) {
            result.push_back(limitChange(path));
        } else {
            std::string preview;
            for (std::size_t index = 0; index < currentLines.size(); ++index) {
                if (index > 0) preview.push_back('\n');
                preview += currentLines[index];
            }
            ApprovalFileChange change{.path = path,
                                      .format = ApprovalFileChange::Format::diff,
                                      .preview = std::move(preview),
                                      .additions = std::nullopt,
                                      .deletions = std::nullopt,
                                      .note = std::nullopt};
            if (deletes) {
                change.note = std::string(deleteNote);
            } else {
                change.additions = additions;
                change.deletions = deletions;
                if (moveDestination) change.note = "Moves to " + *moveDestination + ".";
            }
            result.push_back(std::move(change));
        }
        if (moveDestination) {
            result.push_back(ApprovalFileChange{
                .path = *moveDestination,
                .format = ApprovalFileChange::Format::diff,
                .preview = std::nullopt,
                .additions = std::nullopt,
                .deletions = std::nullopt,
                .note = "Move destination \u00b7 see the proposed change for " + path + ".",
            });
        }
    }

    void patchLine(std::string_view line) {
        static constexpr std::string_view sectionHeaders[] = {"*** Update File: ", "*** Add File: ",
                                                              "*** Delete File: "};
        for (const std::string_view header : sectionHeaders) {
            if (!line.starts_with(header)) continue;
            if (currentPath) finishSection();
            currentPath = std::string(line.substr(header.size()));
            currentLines.clear();
            if (!tooLarge) currentLines.push_back(line);
            additions = 0;
            deletions = 0;
            deletes = header == sectionHeaders[2];
            moveDestination.reset();
            return;
        }
        static constexpr std::string_view moveHeader = "*** Move to: ";
        if (line.starts_with(moveHeader)) {
            moveDestination = std::string(line.substr(moveHeader.size()));
        } else if (line == "*** End Patch") {
            if (currentPath) finishSection();
            currentPath.reset();
        } else if (currentPath) {
            ++patchLineCount;
            if (!tooLarge && patchLineCount <= lineLimit) currentLines.push_back(line);
            if (line.starts_with('+')) ++additions;
            if (line.starts_with('-')) ++deletions;
        }
    }
};

// Calls visit for each line of a text without its line end. Line ends: LF, CR, CR LF, NEL,
// LINE SEPARATOR and PARAGRAPH SEPARATOR; one at the very end starts no further line.
template <class Visitor>
void forEachPatchLine(std::string_view text, Visitor&& visit) {
    std::size_t start = 0;
    std::size_t index = 0;
    const auto byteAt = [&](std::size_t offset) {
        return offset < text.size() ? static_cast<unsigned char>(text[offset]) : 0u;
    };
    while (index < text.size()) {
        std::size_t endLength = 0;
        const unsigned char byte = byteAt(index);
        if (byte == '\n') {
            endLength = 1;
        } else if (byte == '\r') {
            endLength = byteAt(index + 1) == '\n' ? 2 : 1;
        } else if (byte == 0xC2 && byteAt(index + 1) == 0x85) {
            endLength = 2;
        } else if (byte == 0xE2 && byteAt(index + 1) == 0x80 && (byteAt(index + 2) == 0xA8 || byteAt(index + 2) == 0xA9)) {
            endLength = 3;
        }
        if (endLength == 0) {
            ++index;
            continue;
        }
        visit(text.substr(start, index - start));
        index += endLength;
        start = index;
    }
    if (start < text.size()) visit(text.substr(start));
}

}  // namespace

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (!isLineEnd(text, index)) continue;
        result.push_back(text.substr(start, index + 1 - start));
        start = index + 1;
    }
    if (start < text.size()) result.push_back(text.substr(start));
    return result;
}

ApprovalFileChange lineDiff(const std::string& path, std::string_view oldText, std::string_view newText) {
    if (oldText.size() + newText.size() > byteLimit || lineCount(oldText) + lineCount(newText) > lineLimit) {
        return limitChange(path);
    }
    const std::vector<std::string_view> oldLines = lines(oldText);
    const std::vector<std::string_view> newLines = lines(newText);
    const EditScript script = shortestEditScript(oldLines, newLines);

    std::vector<std::string> previewLines;
    std::int64_t additions = 0;
    std::int64_t deletions = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        if (i < oldLines.size() && script.removed[i]) {
            previewLines.push_back("-" + std::string(withoutLineFeed(oldLines[i++])));
            ++deletions;
        } else if (j < newLines.size() && script.inserted[j]) {
            previewLines.push_back("+" + std::string(withoutLineFeed(newLines[j++])));
            ++additions;
        } else if (i < oldLines.size()) {
            previewLines.push_back(" " + std::string(withoutLineFeed(oldLines[i++])));
            ++j;
        } else {
            break;
        }
    }
    if (!oldText.empty() && !newText.empty() && endsWithLineFeed(oldText) != endsWithLineFeed(newText)) {
        previewLines.emplace_back(endsWithLineFeed(newText) ? "\\ Trailing newline added"
                                                            : "\\ Trailing newline removed");
    }
    return ApprovalFileChange{
        .path = path,
        .format = ApprovalFileChange::Format::diff,
        .preview = joined(previewLines, "\n"),
        .additions = additions,
        .deletions = deletions,
        .note = std::nullopt,
    };
}

std::vector<ApprovalFileChange> replacementPreview(const JSONObject& input,
                                                   const std::optional<std::string>& fallbackPath) {
    std::size_t bytesLeft = byteLimit;
    std::size_t linesLeft = lineLimit;
    std::vector<std::string> paths;
    std::map<std::string, std::vector<ApprovalFileChange>> changesByPath;

    for (const Edit& edit : editsOf(input)) {
        std::string path;
        if (edit.filePath && edit.filePath->is_string()) {
            path = edit.filePath->get<std::string>();
        } else if (fallbackPath) {
            path = *fallbackPath;
        } else {
            continue;
        }
        if (!edit.oldString || !edit.oldString->is_string() || !edit.newString || !edit.newString->is_string()) {
            continue;
        }
        const std::string& oldText = *edit.oldString->get_ptr<const std::string*>();
        const std::string& newText = *edit.newString->get_ptr<const std::string*>();
        auto [entry, inserted] = changesByPath.try_emplace(path);
        if (inserted) paths.push_back(path);

        const std::size_t size = oldText.size() + newText.size();
        const std::size_t lineTotal = lineCount(oldText) + lineCount(newText);
        if (size > bytesLeft || lineTotal > linesLeft) {
            entry->second.push_back(limitChange(path));
            continue;
        }
        bytesLeft -= size;
        linesLeft -= lineTotal;
        ApprovalFileChange change = lineDiff(path, oldText, newText);
        const bool replacesAll = edit.replaceAll && edit.replaceAll->is_boolean() && edit.replaceAll->get<bool>();
        if (replacesAll) {
            change.additions.reset();
            change.deletions.reset();
        }
        entry->second.push_back(std::move(change));
    }

    std::vector<ApprovalFileChange> result;
    result.reserve(paths.size());
    for (const std::string& path : paths) result.push_back(mergedReplacementChange(path, changesByPath[path]));
    return result;
}

std::vector<ApprovalFileChange> contentsPreview(const std::string& path, const std::string& contents) {
    if (contents.size() > byteLimit || lineCount(contents) > lineLimit) return {limitChange(path)};
    return {ApprovalFileChange{
        .path = path,
        .format = ApprovalFileChange::Format::contents,
        .preview = contents,
        .additions = std::nullopt,
        .deletions = std::nullopt,
        .note = std::string(contentsNote),
    }};
}

std::vector<ApprovalFileChange> editPreview(const HookPayload& payload) {
    if (!payload.toolInput) return {};
    const std::vector<std::string> paths = payload.toolFilePath();
    const std::optional<std::string> fallbackPath = paths.empty() ? std::nullopt : std::optional(paths.front());
    return replacementPreview(*payload.toolInput, fallbackPath);
}

std::vector<ApprovalFileChange> writePreview(const HookPayload& payload) {
    if (!payload.toolInput) return {};
    const std::vector<std::string> paths = payload.toolFilePath();
    if (paths.empty()) return {};
    const nlohmann::json* content = member(*payload.toolInput, "content");
    if (!content || !content->is_string()) return {};
    return contentsPreview(paths.front(), *content->get_ptr<const std::string*>());
}

std::vector<ApprovalFileChange> patchPreview(std::string_view patch) {
    if (!patch.starts_with("*** Begin Patch\n")) return {};
    PatchScan scan;
    scan.tooLarge = patch.size() > byteLimit;
    forEachPatchLine(patch, [&](std::string_view line) { scan.patchLine(line); });
    if (scan.currentPath) scan.finishSection();
    return std::move(scan.result);
}

}  // namespace glim::hooks::HookFileChanges
