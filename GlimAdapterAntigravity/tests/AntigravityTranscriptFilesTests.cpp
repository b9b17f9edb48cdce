/*
 * Exercises the parts of AntigravityTranscript that touch the disk, and the text cleaning applied
 * to what is shown. Transcripts are written under a temporary root at
 * brain/<id>/.system_generated/logs with a chosen modification time, then looked for with discover
 * and transcriptPath. Further tests read the last planner response out of a bounded window of a
 * file and check sanitizedText and toolOutputText on small strings.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::agy {
namespace {

namespace Transcript = AntigravityTranscript;

// Both have the form of a UUID, which a folder name needs in order to be taken for a conversation.
const std::string first = "11111111-2222-4333-8444-555555555555";
const std::string second = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

std::string writeTranscript(const std::string& root, const std::string& id, const std::string& contents,
                            long seconds) {
    const std::string folder = root + "/brain/" + id + "/.system_generated/logs";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/transcript_full.jsonl";
    // The temporary stream is closed at the end of this statement. It has to be, since a later
    // flush would overwrite the modification time set below.
    std::ofstream(path) << contents;
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
}

TEST(AntigravityTranscriptFiles, DiscoveryAndLocationSeeOnlyRealDirectoriesAndFiles) {
    glim::testing::TemporaryDirectory directory{"glim-agy-files"};
    const std::string one = directory.path("one");
    const std::string two = directory.path("two");
    const Date now = Date::fromUnixSeconds(2'000'000'000);
    writeTranscript(one, first, "{}\n", 2'000'000'000 - 100);
    writeTranscript(two, second, "{}\n", 2'000'000'000 - 100);
    // Its time is the newest of all, so it would head the list if the folder name were not
    // checked.
    writeTranscript(one, "not-a-uuid", "{}\n", 2'000'000'000);
    // A logs level that is a link, and a transcript that is a link, are invisible.
    const std::string linked = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
    std::filesystem::create_directories(one + "/brain/" + linked + "/.system_generated");
    // The link leads to a real folder with a real transcript, so being a link is the only ground
    // for leaving it out. The file link below works the same way one level further down.
    std::filesystem::create_directory_symlink(one + "/brain/" + first + "/.system_generated/logs",
                                              one + "/brain/" + linked + "/.system_generated/logs");
    const std::string fileLink = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
    std::filesystem::create_directories(one + "/brain/" + fileLink + "/.system_generated/logs");
    std::filesystem::create_symlink(
        one + "/brain/" + first + "/.system_generated/logs/transcript_full.jsonl",
        one + "/brain/" + fileLink + "/.system_generated/logs/transcript_full.jsonl");

    // The third root does not exist and simply adds nothing. Both files are exactly 100 seconds
    // old, so finding them with a window of 100 shows that the cut-off itself is included.
    const std::vector<Transcript::Found> found =
        Transcript::discover({one, two, directory.path("none")}, 64, now, 100);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, first) << "equal times keep root order";
    EXPECT_EQ(found[1].id, second);
    EXPECT_EQ(found[0].size, 3u);
    EXPECT_EQ(found[0].modified, Date::fromUnixSeconds(2'000'000'000 - 100));
    // With 99.5 seconds the cut-off falls half a second after both modification times.
    EXPECT_TRUE(Transcript::discover({one, two}, 64, now, 99.5).empty())
        << "a moment earlier than the cut-off";
    EXPECT_TRUE(Transcript::discover({one, two}, 0, now, 100).empty());
    // The limit counts over all roots together: two files qualify, one is returned.
    EXPECT_EQ(Transcript::discover({one, two}, 1, now, 100).size(), 1u);

    EXPECT_EQ(Transcript::transcriptPath(second, {one, two}),
              two + "/brain/" + second + "/.system_generated/logs/transcript_full.jsonl");
    EXPECT_EQ(Transcript::transcriptPath(linked, {one}), std::nullopt);
    EXPECT_EQ(Transcript::transcriptPath(fileLink, {one}), std::nullopt);
    EXPECT_EQ(Transcript::transcriptPath("../../etc", {one}), std::nullopt);
    // A transcript does exist under this name in the first root, so the refusal comes from the
    // form of the id and not from a missing file.
    EXPECT_EQ(Transcript::transcriptPath("not-a-uuid", {one}), std::nullopt);
}

TEST(AntigravityTranscriptFiles, TheLastPlannerResponseComesFromTheWindowAfterTheOffset) {
    glim::testing::TemporaryDirectory directory{"glim-agy-files"};
    const std::string older = R"({"type":"PLANNER_RESPONSE","content":"older"})"
                              "\n";
    const std::string partial = R"({"type":"PLANNER_RESPONSE","content":"cut in the middle"})"
                                "\n";
    const std::string blank = R"({"type":"PLANNER_RESPONSE","content":"   "})"
                              "\n";
    // The three lines lie back to back, so sums of their lengths serve below as offsets that fall
    // exactly on line starts.
    const std::string path = writeTranscript(directory.path(), first, older + partial + blank, 1'900'000'000);
    const std::uint64_t size = older.size() + partial.size() + blank.size();
    EXPECT_EQ(Transcript::lastPlannerResponse(path, 0, 1 << 20), "cut in the middle")
        << "blank content is passed over";
    // An offset at the end of the file leaves an empty window.
    EXPECT_EQ(Transcript::lastPlannerResponse(path, size, 1 << 20), std::nullopt);
    // The window reaches back over the blank line and only the last 10 bytes of the line before
    // it. That fragment is dropped, and the blank line alone gives no answer.
    EXPECT_EQ(Transcript::lastPlannerResponse(path, 0, blank.size() + 10), std::nullopt)
        << "a partial line is never read";
    // Here the window opens exactly at a line start, so its first line is whole and must not be
    // dropped as a fragment.
    EXPECT_EQ(Transcript::lastPlannerResponse(path, older.size(), 1 << 20), "cut in the middle");
    EXPECT_EQ(Transcript::lastPlannerResponse(path, older.size() + partial.size(), 1 << 20), std::nullopt);
    EXPECT_EQ(Transcript::lastPlannerResponse(directory.path("missing"), 0, 100), std::nullopt);
}

TEST(AntigravityTranscriptFiles, TextsAreMadeSafeToShow) {
    // On a single line the tab, the CR and the LF each become a space, hence the two spaces before
    // c. With line breaks allowed, the next check keeps the tab and reduces CR LF to LF.
    EXPECT_EQ(Transcript::sanitizedText("a\tb\r\nc", 100, false), "a b  c");
    EXPECT_EQ(Transcript::sanitizedText("a\tb\r\nc", 100, true), "a\tb\nc");
    // The literal is split because a hex escape takes in as many hex digits as follow, and b is
    // one. The zero-width space and the escape character are both removed.
    EXPECT_EQ(Transcript::sanitizedText("a\xE2\x80\x8B"
                                        "b\x1b",
                                        100, false),
              "ab");
    // The ellipsis comes on top of the limit, so a cut text is 2000 characters plus one; a text of
    // exactly 2000 is left alone.
    EXPECT_EQ(Transcript::sanitizedText(std::string(2001, 'x'), 2000, false),
              std::string(2000, 'x') + "\xE2\x80\xA6");
    EXPECT_EQ(Transcript::sanitizedText(std::string(2000, 'x'), 2000, false), std::string(2000, 'x'));
    EXPECT_EQ(Transcript::toolOutputText("Created At: 1\nCompleted At: 2\n\n  word  "), "word");
    EXPECT_EQ(Transcript::toolOutputText("Created At: 1"), std::nullopt);
    // Timestamp lines are dropped only at the start; after other text they count as output.
    EXPECT_EQ(Transcript::toolOutputText("first\nCreated At: 1"), "first\nCreated At: 1");
}

}  // namespace
}  // namespace glim::agy
