/*
 * Checks how proposed edits, writes and patches become approval previews: the line split, the line
 * diff, the entry points that read a hook payload, and the size limits on them. Small helpers
 * build JSON input and expected changes, and most comparisons take whole ApprovalFileChange
 * values, so path, format, preview, counts and note are checked together. The line diff is also
 * held against an independent longest-common-subsequence table. Input over a limit is expected to
 * give a change with a note in place of a preview, while an edit or write lacking a path or text
 * gives no change.
 */
#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim::hooks {
namespace {

using Format = ApprovalFileChange::Format;
namespace previews = HookFileChanges;

const std::string limit(previews::limitNote);
// Stops before its ending so that a test can add "." for one replacement under a path or "s." for
// several.
const std::string excerpt =
    "Replacement excerpt \u00b7 not the whole file. Counts describe the supplied replacement";
const std::string allMatches =
    "Replacement excerpt \u00b7 applies to all matches; total change size is unknown.";

// The whole expectation for input over a limit: preview and both counts are absent. The format is
// diff even when the refused input was a write, so such a write compares equal to this too.
ApprovalFileChange limitChange(const std::string& path) {
    return {path, Format::diff, std::nullopt, std::nullopt, std::nullopt, limit};
}

ApprovalFileChange diff(const std::string& path, const std::string& preview, std::int64_t additions,
                        std::int64_t deletions, std::optional<std::string> note) {
    return {path, Format::diff, preview, additions, deletions, std::move(note)};
}

JSONObject object(const nlohmann::json& json) {
    return decodeJSONObject(json);
}

std::string repeated(const std::string& line, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += line;
    return text;
}

HookPayload payload(const nlohmann::json& toolInput) {
    return HookPayload{.hookEventName = "PreToolUse", .sessionID = "s", .toolInput = object(toolInput)};
}

// Each line keeps its line feed, and empty text has no lines. In "a\r\n\nb" the first line feed
// belongs to the carriage return and does not split; the second follows a line feed, so it ends
// the line and leaves "b".
TEST(HookFileChanges, LinesEndAtLineFeedsThatNoCarriageReturnJoins) {
    struct Case {
        const char* text;
        std::vector<std::string_view> lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a\n"}},
        {"a\nb", {"a\n", "b"}},
        {"\n", {"\n"}},
        {"\n\n", {"\n", "\n"}},
        {"a\r\nb\r\n", {"a\r\nb\r\n"}},
        {"a\r\n\nb", {"a\r\n\n", "b"}},
        {"a\rb\n", {"a\rb\n"}},
        {"\r\r\n", {"\r\r\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(previews::lines(c.text), c.lines) << c.text;
}

// The preview joins marked lines with line feeds and has none at its end. Lines are compared with
// their terminators, so "b" and "b\n" differ: that gives one deletion and one addition, and the
// backslash line that explains them is not counted.
TEST(HookFileChanges, LineDiffShowsEveryLineAndTrailingNewlineChanges) {
    struct Case {
        const char* oldText;
        const char* newText;
        const char* preview;
        std::int64_t additions;
        std::int64_t deletions;
    };
    // In the last row the old text's line feed is part of a carriage return pair, so the old text
    // counts as having no trailing newline. The removed line is shown with that pair and then the
    // joining line feed, hence two line feeds before "+a".
    const std::vector<Case> cases = {
        {"a\nb\n", "a\nc\n", " a\n-b\n+c", 1, 1},
        {"a\nb", "a\nb\n", " a\n-b\n+b\n\\ Trailing newline added", 1, 1},
        {"a\nb\n", "a\nb", " a\n-b\n+b\n\\ Trailing newline removed", 1, 1},
        {"", "x\ny\n", "+x\n+y", 2, 0},
        {"", "x", "+x", 1, 0},
        {"x\n", "", "-x", 0, 1},
        {"", "", "", 0, 0},
        {"same\n", "same\n", " same", 0, 0},
        {"a\nb\nc\nd\n", "a\nc\nd\ne\n", " a\n-b\n c\n d\n+e", 1, 1},
        {"x\ny\nz\n", "z\ny\nx\n", nullptr, 2, 2},
        // A carriage return and line feed pair is kept inside its line; lone line feeds split.
        {"a\r\nb\n", "a\r\nc\n", "-a\r\nb\n+a\r\nc", 1, 1},
        {"a\r\n", "a\n", "-a\r\n\n+a\n\\ Trailing newline added", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.oldText) + " -> " + c.newText);
        const ApprovalFileChange change = previews::lineDiff("f", c.oldText, c.newText);
        EXPECT_EQ(change.path, "f");
        EXPECT_EQ(change.format, Format::diff);
        // A null preview leaves the text open. Between x, y, z and z, y, x one line can be kept,
        // and it may be any of the three; the counts are 2 and 2 in each case.
        if (c.preview) {
            EXPECT_EQ(change.preview, c.preview);
        }
        EXPECT_EQ(change.additions, c.additions);
        EXPECT_EQ(change.deletions, c.deletions);
        EXPECT_EQ(change.note, std::nullopt);
    }
}

// Length of a longest common subsequence of the lines, by the textbook table.
std::size_t commonLines(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    // The extra row and column of zeros stand for empty prefixes, so i - 1 and j - 1 stay in range
    // and empty input gives 0.
    std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            table[i][j] =
                a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1 : std::max(table[i - 1][j], table[i][j - 1]);
        }
    }
    return table[a.size()][b.size()];
}

// The shortest script deletes the old lines outside a longest common subsequence and adds the new
// lines outside it. For a, b to a, c one line is common, so 2 - 1 gives one deletion and one
// addition.
TEST(HookFileChanges, LineDiffIsAShortestScriptThatRebuildsBothTexts) {
    // A fixed seed repeats the same rounds on each run. The C++ standard fixes the engine's
    // sequence but not the results of the distributions, so values are taken with % from the
    // engine itself.
    std::mt19937 random(20260301);
    for (int round = 0; round < 300; ++round) {
        const auto text = [&] {
            std::string result;
            // Zero to 11 lines drawn from three letters, so empty texts and repeated lines come
            // up. Each line ends in a line feed; otherwise a trailing newline note could appear,
            // and the rebuild below would take it for a context line.
            const int count = static_cast<int>(random() % 12);
            for (int index = 0; index < count; ++index)
                result += std::string(1, static_cast<char>('a' + random() % 3)) + "\n";
            return result;
        };
        const std::string oldText = text();
        const std::string newText = text();
        SCOPED_TRACE(oldText + " -> " + newText);
        const ApprovalFileChange change = previews::lineDiff("f", oldText, newText);
        const auto oldLines = previews::lines(oldText);
        const auto newLines = previews::lines(newText);
        const std::size_t common = commonLines(oldLines, newLines);
        EXPECT_EQ(change.deletions, static_cast<std::int64_t>(oldLines.size() - common));
        EXPECT_EQ(change.additions, static_cast<std::int64_t>(newLines.size() - common));

        std::string rebuiltOld;
        std::string rebuiltNew;
        // The preview has no final line feed, so one is added to give its last line the ending it
        // had in the text. An empty preview stays empty.
        const std::string preview = *change.preview + (change.preview->empty() ? "" : "\n");
        for (const std::string_view line : previews::lines(preview)) {
            // The first character is the marker and the rest is the line itself. A context line
            // goes into both texts, a removed one into the old and an added one into the new: "
            // a", "-b", "+c" rebuild a, b and a, c.
            const std::string body = std::string(line.substr(1));
            if (line[0] != '+') rebuiltOld += body;
            if (line[0] != '-') rebuiltNew += body;
        }
        EXPECT_EQ(rebuiltOld, oldText);
        EXPECT_EQ(rebuiltNew, newText);
    }
}

TEST(HookFileChanges, LineDiffCountsAShortestScriptOnLargeInputs) {
    // 1,000 lines each; every third line differs, so each differing line costs one of each.
    std::string oldText;
    std::string newText;
    for (int index = 0; index < 1000; ++index) {
        oldText += "line " + std::to_string(index) + "\n";
        // Indices 0, 3, ... 999 differ, which is 999 / 3 + 1 = 334 lines; the other 666 are
        // common. Both texts together have 2,000 lines, the most a diff accepts.
        newText += (index % 3 == 0 ? "changed " : "line ") + std::to_string(index) + "\n";
    }
    const ApprovalFileChange change = previews::lineDiff("f", oldText, newText);
    EXPECT_EQ(change.additions, 334);
    EXPECT_EQ(change.deletions, 334);
    // Entirely different texts: nothing in common.
    const ApprovalFileChange disjoint = previews::lineDiff("f", repeated("a\n", 1000), repeated("b\n", 1000));
    EXPECT_EQ(disjoint.additions, 1000);
    EXPECT_EQ(disjoint.deletions, 1000);
}

TEST(HookFileChanges, SingleEditsAndReplaceAll) {
    EXPECT_EQ(previews::editPreview(
                  payload({{"file_path", "/a.txt"}, {"old_string", "a\nb\n"}, {"new_string", "a\nc\n"}})),
              std::vector{diff("/a.txt", " a\n-b\n+c", 1, 1, excerpt + ".")});
    // Replacing every match keeps the preview of one replacement but drops the counts, since "x"
    // may occur any number of times in the file.
    const ApprovalFileChange allMatchesChange{"/a.txt",     Format::diff, "-x\n+y",
                                              std::nullopt, std::nullopt, allMatches};
    EXPECT_EQ(
        previews::editPreview(payload(
            {{"file_path", "/a.txt"}, {"old_string", "x"}, {"new_string", "y"}, {"replace_all", true}})),
        std::vector{allMatchesChange});
    // Only a JSON true switches to all matches. The string "true" and the number 1 are not
    // converted, so these inputs are previewed as a single replacement with counts.
    for (const nlohmann::json& notTrue : {nlohmann::json("true"), nlohmann::json(1), nlohmann::json(false)}) {
        EXPECT_EQ(previews::editPreview(payload({{"file_path", "/a.txt"},
                                                 {"old_string", "x"},
                                                 {"new_string", "y"},
                                                 {"replace_all", notTrue}})),
                  std::vector{diff("/a.txt", "-x\n+y", 1, 1, excerpt + ".")});
    }
}

// When edits is present the texts beside it are ignored, while the file_path beside it serves
// entries that have none. Entries that are not objects, or whose texts are missing or not strings,
// are skipped without spoiling the others.
TEST(HookFileChanges, MultiEditsMergePerPathInOrderOfFirstAppearance) {
    const nlohmann::json input = {
        {"file_path", "/top"},
        {"old_string", "ignored"},
        {"new_string", "ignored too"},
        {"edits",
         {{{"old_string", "a"}, {"new_string", "b"}},
          {{"file_path", "/other"}, {"old_string", "p"}, {"new_string", "q"}},
          7,
          {{"old_string", "c"}, {"new_string", "d"}},
          {{"file_path", "/missing-new"}, {"old_string", "x"}},
          {{"file_path", "/number"}, {"old_string", "x"}, {"new_string", 3}},
          {{"old_string", "e\n"}, {"new_string", ""}}}},
    };
    // /top collects the first, fourth and last entries: b and d are added, a, c and e are removed,
    // hence 2 and 3. It comes before /other because its first entry does.
    EXPECT_EQ(previews::editPreview(payload(input)),
              (std::vector{diff("/top", "-a\n+b\n@@ next replacement @@\n-c\n+d\n@@ next replacement @@\n-e",
                                2, 3, excerpt + "s."),
                           diff("/other", "-p\n+q", 1, 1, excerpt + ".")}));

    // One entry with replace_all makes the counts of its whole path unknown, including the part
    // the first entry would have contributed, and the note changes to match.
    const nlohmann::json mixed = {
        {"edits",
         {{{"file_path", "/m"}, {"old_string", "a"}, {"new_string", "b"}},
          {{"file_path", "/m"}, {"old_string", "c"}, {"new_string", "d"}, {"replace_all", true}}}}};
    EXPECT_EQ(previews::replacementPreview(object(mixed), std::nullopt),
              (std::vector{ApprovalFileChange{"/m", Format::diff, "-a\n+b\n@@ next replacement @@\n-c\n+d",
                                              std::nullopt, std::nullopt, allMatches}}));
}

TEST(HookFileChanges, EditsWithoutPathOrTextsGiveNothing) {
    // A path must be a string, so the first two rows have none. The last row shows that an empty
    // edits array still takes precedence: the texts beside it would make a complete single edit,
    // yet nothing comes out.
    const std::vector<nlohmann::json> inputs = {
        {{"old_string", "a"}, {"new_string", "b"}},
        {{"file_path", 3}, {"old_string", "a"}, {"new_string", "b"}},
        {{"file_path", "/a"}, {"new_string", "b"}},
        {{"file_path", "/a"}, {"old_string", nullptr}, {"new_string", "b"}},
        {{"edits", nlohmann::json::array({1, "x", nullptr})}, {"file_path", "/a"}},
        {{"edits", nlohmann::json::array()}, {"file_path", "/a"}, {"old_string", "a"}, {"new_string", "b"}},
    };
    for (const nlohmann::json& input : inputs) {
        EXPECT_TRUE(previews::replacementPreview(object(input), std::nullopt).empty()) << input.dump();
    }
    EXPECT_TRUE(previews::editPreview(HookPayload{.hookEventName = "E", .sessionID = "s"}).empty());
    // The fallback path stands in, and an empty file path is still a path.
    EXPECT_EQ(previews::replacementPreview(object({{"old_string", "a"}, {"new_string", "b"}}), "/fallback"),
              std::vector{diff("/fallback", "-a\n+b", 1, 1, excerpt + ".")});
    EXPECT_EQ(previews::replacementPreview(
                  object({{"file_path", ""}, {"old_string", "a"}, {"new_string", "b"}}), "/fallback"),
              std::vector{diff("", "-a\n+b", 1, 1, excerpt + ".")});
}

TEST(HookFileChanges, ByteLimitOfAnEditAndOfItsPreview) {
    const std::string fits = std::string(previews::byteLimit - 1, 'x') + "\n";  // 131,072 bytes
    const auto edit = [](const std::string& newText) {
        return previews::replacementPreview(
            object({{"file_path", "/f"}, {"old_string", ""}, {"new_string", newText}}), std::nullopt);
    };
    // The preview drops the final line feed and gains a "+", so it has the size of the edit again,
    // exactly the limit. Both checks therefore pass at their boundary.
    const std::vector<ApprovalFileChange> passed = edit(fits);
    ASSERT_EQ(passed.size(), 1u);
    ASSERT_TRUE(passed[0].preview);
    EXPECT_EQ(passed[0].preview->size(), previews::byteLimit);
    EXPECT_EQ(passed[0].additions, 1);

    EXPECT_EQ(edit(fits + "y"), std::vector{limitChange("/f")});
    // Within the edit's limit, but "+" before the line makes the preview one byte too long.
    EXPECT_EQ(edit(std::string(previews::byteLimit, 'x')), std::vector{limitChange("/f")});
}

TEST(HookFileChanges, LineLimitOfAnEdit) {
    // The o and n lines share nothing, so the counts equal the numbers passed in. The limit
    // applies to old and new lines together: 1,000 + 1,000 passes, 1,000 + 1,001 does not.
    const auto edit = [](std::size_t oldLines, std::size_t newLines) {
        return previews::replacementPreview(object({{"file_path", "/f"},
                                                    {"old_string", repeated("o\n", oldLines)},
                                                    {"new_string", repeated("n\n", newLines)}}),
                                            std::nullopt);
    };
    const std::vector<ApprovalFileChange> atLimit = edit(1000, 1000);
    ASSERT_EQ(atLimit.size(), 1u);
    EXPECT_EQ(atLimit[0].additions, 1000);
    EXPECT_EQ(atLimit[0].deletions, 1000);
    EXPECT_EQ(edit(1000, 1001), std::vector{limitChange("/f")});
    EXPECT_EQ(previews::lineDiff("/f", repeated("o\n", 1001), repeated("n\n", 1000)), limitChange("/f"));
    // Carriage return and line feed pairs do not end lines, so 3,000 of them are one line.
    EXPECT_EQ(previews::lineDiff("/f", "", repeated("n\r\n", 3000)).additions, 1);
}

// Edits draw on one byte budget and one line budget in input order. The first spends 100,000
// bytes; 40,000 more would make 140,000, over 131,072, so /2 is refused. A refused edit is not
// charged, which is why the small /3 after it still fits.
TEST(HookFileChanges, BudgetsRunOverTheWholeCall) {
    const std::string big(100'000, 'b');
    const std::string medium(40'000, 'm');
    const nlohmann::json input = {
        {"edits",
         {{{"file_path", "/1"}, {"old_string", ""}, {"new_string", big}},
          {{"file_path", "/2"}, {"old_string", ""}, {"new_string", medium}},
          {{"file_path", "/3"}, {"old_string", ""}, {"new_string", "small"}},
          {{"file_path", "/1"}, {"old_string", "a"}, {"new_string", "b"}}}},
    };
    const std::vector<ApprovalFileChange> changes = previews::replacementPreview(object(input), std::nullopt);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].path, "/1");
    EXPECT_EQ(changes[0].additions, 2);
    EXPECT_EQ(changes[1], limitChange("/2"));
    EXPECT_EQ(changes[2], diff("/3", "+small", 1, 0, excerpt + "."));

    // Lines: 1,500 spent first, so 600 more do not fit while 400 do.
    const nlohmann::json lines = {
        {"edits",
         {{{"file_path", "/a"}, {"old_string", ""}, {"new_string", repeated("x\n", 1500)}},
          {{"file_path", "/b"}, {"old_string", ""}, {"new_string", repeated("y\n", 600)}},
          {{"file_path", "/c"}, {"old_string", ""}, {"new_string", repeated("z\n", 500)}}}},
    };
    const std::vector<ApprovalFileChange> byLines = previews::replacementPreview(object(lines), std::nullopt);
    ASSERT_EQ(byLines.size(), 3u);
    EXPECT_EQ(byLines[0].additions, 1500);
    EXPECT_EQ(byLines[1], limitChange("/b"));
    // 1,500 + 500 is exactly 2,000, and the 600 refused lines of /b were not counted.
    EXPECT_EQ(byLines[2].additions, 500);
}

TEST(HookFileChanges, WritesShowTheContentsWithinTheLimits) {
    const std::string note =
        "Proposed contents \u00b7 previous contents were not supplied; change size is unknown.";
    const std::string atLimit = repeated("l\n", previews::lineLimit);
    EXPECT_EQ(
        previews::writePreview(payload({{"file_path", "/w"}, {"content", atLimit}})),
        (std::vector{ApprovalFileChange{"/w", Format::contents, atLimit, std::nullopt, std::nullopt, note}}));
    EXPECT_EQ(previews::writePreview(payload({{"file_path", "/w"}, {"content", atLimit + "l"}})),
              std::vector{limitChange("/w")});
    const std::string bytesAtLimit(previews::byteLimit, 'c');
    EXPECT_EQ(previews::contentsPreview("/w", bytesAtLimit)[0].format, Format::contents);
    EXPECT_EQ(previews::contentsPreview("/w", bytesAtLimit + "c"), std::vector{limitChange("/w")});
    // Only lone line feeds count: 2,001 carriage-return pairs are one line.
    EXPECT_EQ(previews::contentsPreview("/w", repeated("l\r\n", 2001))[0].format, Format::contents);

    EXPECT_TRUE(previews::writePreview(payload({{"content", "x"}})).empty());
    EXPECT_TRUE(previews::writePreview(payload({{"file_path", "/w"}, {"content", 3}})).empty());
    EXPECT_TRUE(previews::writePreview(payload({{"file_path", "/w"}})).empty());
    EXPECT_TRUE(previews::writePreview(HookPayload{.hookEventName = "E", .sessionID = "s"}).empty());
}

TEST(HookFileChanges, PatchSectionsMovesAndDeletes) {
    const std::string deleteNote =
        "Deletes this file \u00b7 previous contents were not supplied; change size is unknown.";
    struct Case {
        std::string patch;
        std::vector<ApprovalFileChange> changes;
    };
    // Header lines appear in the preview but not in the counts. A move line is left out of the
    // preview: it becomes the note of its section and a second change for the destination. The
    // begin marker must open the patch and be followed directly by a line feed, so a space before
    // it or a carriage return after it gives nothing.
    const std::vector<Case> cases = {
        {"*** Begin Patch\n*** Add File: a.txt\n+x\n+y\n*** End Patch\n",
         {diff("a.txt", "*** Add File: a.txt\n+x\n+y", 2, 0, std::nullopt)}},
        {"*** Begin Patch\n*** Update File: old.txt\n*** Move to: new.txt\n@@\n-a\n+b\n*** End Patch",
         {diff("old.txt", "*** Update File: old.txt\n@@\n-a\n+b", 1, 1, "Moves to new.txt."),
          {"new.txt", Format::diff, std::nullopt, std::nullopt, std::nullopt,
           "Move destination \u00b7 see the proposed change for old.txt."}}},
        {"*** Begin Patch\n*** Delete File: gone.txt\n*** End Patch\n",
         {{"gone.txt", Format::diff, "*** Delete File: gone.txt", std::nullopt, std::nullopt, deleteNote}}},
        // No end line: the last section still counts; after the end line only a new header counts.
        {"*** Begin Patch\n*** Update File: u\n-a\n*** End Patch\n+ignored\n*** Add File: \n+z",
         {diff("u", "*** Update File: u\n-a", 0, 1, std::nullopt),
          diff("", "*** Add File: \n+z", 1, 0, std::nullopt)}},
        // Every line end of the wider set separates lines; CR LF is one.
        {"*** Begin Patch\n*** Add File: e\r\n+1\r+2\xc2\x85+3\xe2\x80\xa8+4\xe2\x80\xa9-5\n",
         {diff("e", "*** Add File: e\n+1\n+2\n+3\n+4\n-5", 4, 1, std::nullopt)}},
        {"*** Begin Patch\r\n*** Add File: a\n+x\n", {}},
        {" *** Begin Patch\n*** Add File: a\n+x\n", {}},
        {"*** Begin Patch", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(previews::patchPreview(c.patch), c.changes) << c.patch;
}

TEST(HookFileChanges, PatchLimits) {
    // 2,000 section lines over the whole patch pass; the section that reaches 2,001 and every
    // later one become limit changes, while earlier sections keep their previews.
    const std::string head =
        "*** Begin Patch\n*** Add File: a\n" + repeated("+a\n", 1500) + "*** Add File: b\n";
    // 1,500 + 500 section lines are exactly the limit, so the header lines are not charged.
    const std::vector<ApprovalFileChange> atLimit = previews::patchPreview(head + repeated("+b\n", 500));
    ASSERT_EQ(atLimit.size(), 2u);
    EXPECT_EQ(atLimit[0].additions, 1500);
    EXPECT_EQ(atLimit[1].additions, 500);

    // c has one line, yet it is refused because it follows the section that went over. This
    // differs from edits, where a later edit that fits is still shown.
    const std::vector<ApprovalFileChange> over =
        previews::patchPreview(head + repeated("+b\n", 501) + "*** Update File: c\n*** Move to: d\n-c\n");
    EXPECT_EQ(over,
              (std::vector{atLimit[0], limitChange("b"), limitChange("c"),
                           ApprovalFileChange{"d", Format::diff, std::nullopt, std::nullopt, std::nullopt,
                                              "Move destination \u00b7 see the proposed change for c."}}));

    // More than 131,072 bytes: every section is a limit change, and moves still get theirs.
    const std::string large = "*** Begin Patch\n*** Update File: x\n*** Move to: y\n+" +
                              std::string(previews::byteLimit, 'p') + "\n*** Add File: z\n+z\n";
    EXPECT_EQ(previews::patchPreview(large),
              (std::vector{limitChange("x"),
                           ApprovalFileChange{"y", Format::diff, std::nullopt, std::nullopt, std::nullopt,
                                              "Move destination \u00b7 see the proposed change for x."},
                           limitChange("z")}));
    // Filled up so that the patch, begin marker included, has exactly the byte limit; the q's form
    // one line without a line feed, which counts as one addition. One byte more refuses the
    // section.
    const std::string exact = "*** Begin Patch\n*** Add File: q\n+";
    const std::string exactPatch = exact + std::string(previews::byteLimit - exact.size(), 'q');
    ASSERT_EQ(exactPatch.size(), previews::byteLimit);
    EXPECT_EQ(previews::patchPreview(exactPatch)[0].additions, 1);
    EXPECT_EQ(previews::patchPreview(exactPatch + "q"), std::vector{limitChange("q")});
}

}  // namespace
}  // namespace glim::hooks
