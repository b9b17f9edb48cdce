/*
 * Checks the preview of a file that a finding points to: which files may be shown, which rows are
 * picked, and how the widget behaves while the text is loading. Three of the tests call the static
 * readPreview on a temporary folder given as a file URL, where an empty result means refused. The
 * widget test gets its text through the event loop, so it has to drain or pump before looking at
 * the result.
 */
#include "Tinyquarter/tests/watch/WatchTesting.hpp"

#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Watch/WatchFindingSource.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace glim::app {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps NUL bytes and line ends as given, and missing parent folders are made first.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Drops the last newline, because a trailing one would add an empty final row to the preview. The
// count must be at least 1, or there is nothing to pop.
std::string numbered(int count) {
    std::string text;
    for (int line = 1; line <= count; ++line) text += "line " + std::to_string(line) + "\n";
    text.pop_back();
    return text;
}

std::string url(const fs::path& path) {
    return *sys::fileURL(path.string());
}

// Refusal covers more than missing files: a path that leaves through .. or a link, a folder, a
// pipe, bytes that are not text, and a session folder that is the filesystem root or is not given
// as a URL. An absolute path is accepted when it lies inside the folder.
TEST(WatchFindingSource, ShowsOnlyPlainTextInsideTheFolder) {
    glim::testing::TemporaryDirectory temporary;
    const fs::path root = temporary.path();
    const fs::path folder = root / "session";
    const fs::path outside = root / "outside";
    write(outside / "secret.txt", "outside bytes");
    write(folder / "src/a.c", "int main;\n");
    write(folder / "empty.txt", "");
    write(folder / "newline.txt", "\n");
    // The explicit length of 9 keeps the bytes after the NUL; a plain literal would end at "text".
    write(folder / "nul.bin", std::string("text\0more", 9));
    write(folder / "latin1.txt", "caf\xe9");
    write(folder / "largest.txt", std::string(WatchFindingSource::maximumBytes, 'a'));
    write(folder / "too-large.txt", std::string(WatchFindingSource::maximumBytes + 1, 'a'));
    // Holds three cases at once: the tab is shown as an escape, CRLF counts as a single line end,
    // and U+2028 starts a new row too, which gives rows 1 to 3.
    write(folder / "tabs.txt", "a\tb\r\nsecond\u2028third");
    fs::create_directory_symlink(outside, folder / "escape");
    fs::create_symlink(outside / "secret.txt", folder / "linked.txt");
    ::mkfifo((folder / "pipe").c_str(), 0600);

    const struct {
        std::string path;
        std::vector<std::int64_t> lines;
        std::string directory;
        std::optional<std::string> preview;
    } cases[] = {
        {"src/a.c", {1}, url(folder), "Current file · recorded lines marked\n› 1  int main;\n  2  "},
        {(folder / "src/a.c").string(), {}, url(folder), "Current file\n  1  int main;\n  2  "},
        {"../outside/secret.txt", {}, url(folder), std::nullopt},
        {(outside / "secret.txt").string(), {}, url(folder), std::nullopt},
        {"escape/secret.txt", {}, url(folder), std::nullopt},
        {"linked.txt", {}, url(folder), std::nullopt},
        {".", {}, url(folder), std::nullopt},
        {"src", {}, url(folder), std::nullopt},
        {"pipe", {}, url(folder), std::nullopt},
        {"etc/hostname", {}, url("/"), std::nullopt},
        {"missing.txt", {}, url(folder), std::nullopt},
        {"", {}, url(folder), std::nullopt},
        {std::string("src/a.c\0x", 9), {}, url(folder), std::nullopt},
        {"src/a.c", {}, folder.string(), std::nullopt},
        {"nul.bin", {}, url(folder), std::nullopt},
        {"latin1.txt", {}, url(folder), std::nullopt},
        {"too-large.txt", {}, url(folder), std::nullopt},
        {"empty.txt", {1}, url(folder), "Current file is empty."},
        {"newline.txt", {}, url(folder), "Current file\n  1  \n  2  "},
        {"tabs.txt",
         {2},
         url(folder),
         "Current file · recorded lines marked\n  1  a\\u{9}b\n› 2  second\n  3  third"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(WatchFindingSource::readPreview(test.path, test.lines, test.directory), test.preview)
            << test.path;
    const auto largest = WatchFindingSource::readPreview("largest.txt", {}, url(folder));
    ASSERT_TRUE(largest) << "a file of exactly the limit is shown";
    EXPECT_EQ(largest->substr(0, 17), "Current file\n  1 ");
}

TEST(WatchFindingSource, ShowsAWindowAroundTheFirstRecordedLine) {
    glim::testing::TemporaryDirectory temporary;
    const fs::path folder = temporary.path();
    write(folder / "fifty.txt", numbered(50));
    write(folder / "three-hundred.txt", numbered(300));
    const struct {
        std::string file;
        std::vector<std::int64_t> lines;
        std::int64_t first;
        std::int64_t last;
        std::vector<std::int64_t> marked;
    } cases[] = {
        {"fifty.txt", {2}, 1, 14, {2}},
        {"three-hundred.txt", {100}, 97, 112, {100}},
        {"fifty.txt", {40, 5}, 2, 17, {5}},
        {"fifty.txt", {0, 51, 400}, 1, 13, {}},
    };
    for (const auto& test : cases) {
        const auto preview = WatchFindingSource::readPreview(test.file, test.lines, url(folder));
        ASSERT_TRUE(preview);
        std::vector<std::string> rows;
        std::stringstream stream(*preview);
        for (std::string row; std::getline(stream, row);) rows.push_back(row);
        EXPECT_EQ(rows.front(),
                  test.marked.empty() ? "Current file" : "Current file · recorded lines marked");
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(test.last - test.first + 2)) << *preview;
        for (std::int64_t line = test.first; line <= test.last; ++line) {
            const bool marked = std::find(test.marked.begin(), test.marked.end(), line) != test.marked.end();
            EXPECT_EQ(rows[static_cast<std::size_t>(line - test.first + 1)],
                      std::string(marked ? "›" : " ") + " " + std::to_string(line) + "  line " +
                          std::to_string(line));
        }
    }
}

// One thread keeps replacing the inner folder with a link to the outside while the other reads. A
// reader that checked the path first and opened it afterwards could return the outside bytes. An
// empty result is accepted, since the folder is briefly absent between the steps.
TEST(WatchFindingSource, AFolderSwappedForALinkNeverLeadsOutside) {
    glim::testing::TemporaryDirectory temporary;
    const fs::path root = temporary.path();
    const fs::path folder = root / "session";
    write(folder / "inner/file.txt", "inside bytes");
    write(root / "outside/file.txt", "OUTSIDE BYTES");
    ASSERT_TRUE(WatchFindingSource::readPreview("inner/file.txt", {1}, url(folder)));

    std::atomic<bool> done = false;
    std::thread swapper([&] {
        // With an error code a failed step is passed over; an exception escaping this thread would
        // end the whole test process.
        std::error_code error;
        while (!done) {
            fs::rename(folder / "inner", folder / "inner.real", error);
            fs::create_directory_symlink(root / "outside", folder / "inner", error);
            std::this_thread::yield();
            fs::remove(folder / "inner", error);
            fs::rename(folder / "inner.real", folder / "inner", error);
            std::this_thread::yield();
        }
    });
    int leaked = 0;
    for (int read = 0; read < 1000; ++read) {
        const auto preview = WatchFindingSource::readPreview("inner/file.txt", {1}, url(folder));
        if (preview && preview->find("OUTSIDE") != std::string::npos) ++leaked;
    }
    done = true;
    swapper.join();
    EXPECT_EQ(leaked, 0);
}

TEST(WatchFindingSource, HidingWhileLoadingKeepsItHidden) {
    glim::testing::qtApplication();
    glim::testing::TemporaryDirectory temporary;
    write(fs::path(temporary.path()) / "a.txt", "alpha\n");
    WatchFindingSource source(2, "a.txt", {1}, url(temporary.path()), true, palette::label());
    source.toggle();
    EXPECT_EQ(source.preview()->text().toStdString(), WatchFindingSource::loadingText);
    EXPECT_EQ(source.button()->text().toStdString(), "Hide 2");
    // Hides before the load has delivered. The drain then lets the result arrive, and it must not
    // bring the preview back.
    source.toggle();
    testing::drain();
    EXPECT_FALSE(source.isPreviewShown());
    EXPECT_EQ(source.button()->text().toStdString(), "Show 2");
    source.toggle();
    ASSERT_TRUE(
        testing::pump([&] { return source.preview()->text().startsWith(QStringLiteral("Current file")); }));
}

}  // namespace
}  // namespace glim::app
