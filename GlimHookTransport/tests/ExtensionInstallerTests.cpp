/*
 * Checks how an extension file is installed on disk, how its state is reported and how the file it
 * replaces is kept as a backup. The tests work on real files, modes and links in temporary
 * directories and read the results back. Backup naming is tested first by itself, since the
 * installer tests then expect such names literally. A fixed time is passed to each install, which
 * makes a name like ext.ts.backup-1700000000 predictable.
 */
#include "GlimHookTransport/Setup/ExtensionInstaller.hpp"
#include "GlimTesting/FileInspection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/BackupName.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim::hooks {
namespace {

using glim::testing::contents;
using glim::testing::namesIn;
using glim::testing::permissions;

namespace fs = std::filesystem;
using Status = GeneratedIntegrationStatus;

constexpr std::int64_t stamp = 1700000000;
// The fraction shows that backup names use whole seconds: secondsOf(now) must give stamp, where
// rounding to the nearest second would give stamp + 1.
const Date now = Date::fromUnixSeconds(stamp + 0.75);
const std::string source = "export default function (pi) { /* relay */ }\n";

TEST(BackupName, CandidatesCarryTheOrdinalAfterTheSeconds) {
    struct Case {
        BackupName name;
        int ordinal;
        const char* expected;
    };
    // The ordinal is written from the second candidate on, before the extension. With an empty
    // extension the whole file name is the stem, so a backup of ext.ts no longer ends in .ts.
    const std::vector<Case> cases = {
        {{"settings", ".json", stamp}, 1, "settings.backup-1700000000.json"},
        {{"settings", ".json", stamp}, 2, "settings.backup-1700000000-2.json"},
        {{"settings", ".json", stamp}, 3, "settings.backup-1700000000-3.json"},
        {{"ext.ts", "", stamp}, 1, "ext.ts.backup-1700000000"},
        {{"ext.ts", "", stamp}, 12, "ext.ts.backup-1700000000-12"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name.candidate(c.ordinal), c.expected);
    EXPECT_EQ(BackupName::secondsOf(now), stamp);
    // Going down also holds just below a whole second: 1699999999.75 gives 1699999999.
    EXPECT_EQ(BackupName::secondsOf(Date::fromUnixSeconds(stamp - 0.25)), stamp - 1);
}

TEST(BackupName, WritesNeverReplaceAnExistingFile) {
    struct Case {
        BackupName name;
        std::vector<std::string> expectedNames;
    };
    const std::vector<Case> cases = {
        {{"settings", ".json", stamp},
         {"settings.backup-1700000000.json", "settings.backup-1700000000-2.json",
          "settings.backup-1700000000-3.json"}},
        {{"ext.ts", "", stamp},
         {"ext.ts.backup-1700000000", "ext.ts.backup-1700000000-2", "ext.ts.backup-1700000000-3"}},
    };
    for (const Case& c : cases) {
        testing::TemporaryDirectory directory;
        // Every round uses the same name and the same second, so the ordinal has to rise: index 0
        // gets no suffix, index 1 gets -2, index 2 gets -3.
        for (std::size_t index = 0; index < c.expectedNames.size(); ++index) {
            const std::string text = "backup " + std::to_string(index);
            EXPECT_EQ(writeBackupFile(directory.path(), c.name, text, 0600),
                      directory.path(c.expectedNames[index]));
        }
        // The files are read only after all writes are done, so a later write that replaced an
        // earlier backup would show as wrong text.
        for (std::size_t index = 0; index < c.expectedNames.size(); ++index) {
            const std::string path = directory.path(c.expectedNames[index]);
            EXPECT_EQ(contents(path), "backup " + std::to_string(index));
            EXPECT_EQ(permissions(path), 0600u);
        }
    }
}

TEST(BackupName, TakenNamesOfAnyKindAreSkipped) {
    testing::TemporaryDirectory directory;
    const BackupName name{"settings", ".json", stamp};
    // A directory takes a name just as a file does. Candidate 1 is a directory and candidate 2 a
    // file, so the first free name is candidate 3.
    fs::create_directory(directory.path(name.candidate(1)));
    directory.write(name.candidate(2), "older");

    EXPECT_EQ(writeBackupFile(directory.path(), name, "new", 0640), directory.path(name.candidate(3)));
    EXPECT_EQ(permissions(directory.path(name.candidate(3))), 0640u);
    EXPECT_EQ(contents(directory.path(name.candidate(2))), "older");

    // Moving follows the same numbering as writing: candidates 1 to 3 are taken by now, so the
    // file lands on 4.
    const std::string moved = directory.write("settings.json", "moved");
    EXPECT_EQ(moveToBackupFile(moved, directory.path(), name), directory.path(name.candidate(4)));
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_EQ(contents(directory.path(name.candidate(4))), "moved");

    // A missing folder is a failure and not one more taken name, so the search must end with an
    // exception instead of counting on.
    EXPECT_THROW(writeBackupFile(directory.path("absent"), name, "x", 0600), sys::SystemError);
}

TEST(ExtensionInstaller, StrayBackupsAreOldStyleNamesEndingInTheExtension) {
    testing::TemporaryDirectory directory;
    // A stray name starts with "ext.backup-" and ends with ".ts", and nothing is required between
    // the two, so "ext.backup-.ts" counts. "ext.ts.backup-1" is the current style and must not be
    // listed, and "ext.backup.ts" lacks the hyphen.
    for (const char* name :
         {"ext.ts", "ext.backup-1.ts", "ext.backup-20.ts", "ext.backup-.ts", "ext.ts.backup-1",
          "ext.backup.ts", "ext.backup-1.js", "other.backup-1.ts", "ext.backup-1.ts.orig"}) {
        directory.write(name, "x");
    }
    // Both names match the pattern, but only the link is listed: a directory is passed over
    // whatever its name.
    fs::create_directory(directory.path("ext.backup-3.ts"));
    fs::create_symlink("ext.ts", directory.path("ext.backup-4.ts"));

    // The vectors are compared in order, so the names must come back sorted, while a directory
    // scan promises no order.
    EXPECT_EQ(ExtensionInstaller::strayBackupNames(directory.path(), "ext.ts"),
              (std::vector<std::string>{"ext.backup-.ts", "ext.backup-1.ts", "ext.backup-20.ts",
                                        "ext.backup-4.ts"}));
    // A file name without an extension has no strays, even with "ext.backup-" names present, and a
    // missing folder gives an empty list instead of an exception.
    EXPECT_EQ(ExtensionInstaller::strayBackupNames(directory.path(), "ext"), std::vector<std::string>{});
    EXPECT_EQ(ExtensionInstaller::strayBackupNames(directory.path("absent"), "ext.ts"),
              std::vector<std::string>{});
}

TEST(ExtensionInstaller, StatusCases) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;
        Status expected;
    };
    // Current takes two things: the bytes equal the source, and no stray backup lies beside the
    // file. A stray makes even matching text outdated, which install then clears by renaming it.
    // Without the file itself the answer stays missing, stray or not.
    const std::vector<Case> cases = {
        {"no file", {}, Status::missing},
        {"no file but a stray backup", {{"ext.backup-1.ts", source}}, Status::missing},
        {"same text", {{"ext.ts", source}}, Status::current},
        {"same text and a current-style backup",
         {{"ext.ts", source}, {"ext.ts.backup-1", "old"}},
         Status::current},
        {"same text and a stray backup", {{"ext.ts", source}, {"ext.backup-1.ts", "old"}}, Status::outdated},
        {"other text", {{"ext.ts", "old"}}, Status::outdated},
        {"longer text", {{"ext.ts", source + "\n"}}, Status::outdated},
        {"shorter text", {{"ext.ts", source.substr(1)}}, Status::outdated},
        {"empty file", {{"ext.ts", ""}}, Status::outdated},
        {"not UTF-8", {{"ext.ts", "\xff\xfe"}}, Status::outdated},
    };
    for (const Case& c : cases) {
        testing::TemporaryDirectory directory;
        for (const auto& [name, text] : c.files) directory.write(name, text);
        EXPECT_EQ(ExtensionInstaller::status(source, fileLocation(directory.path("ext.ts"))), c.expected)
            << c.label;
    }

    testing::TemporaryDirectory directory;
    // Something in the file's place that is not the expected file counts as outdated, not missing.
    // The dangling link shows this best, since a check that follows links would find nothing
    // there.
    fs::create_directory(directory.path("ext.ts"));
    EXPECT_EQ(ExtensionInstaller::status(source, fileLocation(directory.path("ext.ts"))), Status::outdated);
    fs::create_symlink(directory.path("absent"), directory.path("dangling.ts"));
    EXPECT_EQ(ExtensionInstaller::status(source, fileLocation(directory.path("dangling.ts"))),
              Status::outdated);
    // Status answers for a URL that is no local file, whereas install throws for the same URL.
    EXPECT_EQ(ExtensionInstaller::status(source, testing::url("https://example.invalid/ext.ts")),
              Status::outdated);
}

TEST(ExtensionInstaller, FirstInstallCreatesTheFolderAndMakesNoBackup) {
    testing::TemporaryDirectory directory;
    const std::string file = directory.path("agent/extensions/ext.ts");

    const InstalledFile installed = ExtensionInstaller::install(source, fileLocation(file), now);

    // Nothing was replaced, so there is no backup to report. The file is readable by everyone,
    // while the new folder is open to its owner alone.
    EXPECT_EQ(installed, (InstalledFile{std::nullopt, fileLocation(file)}));
    EXPECT_EQ(contents(file), source);
    EXPECT_EQ(permissions(file), 0644u);
    EXPECT_EQ(permissions(directory.path("agent/extensions")), 0700u);
    EXPECT_EQ(ExtensionInstaller::status(source, fileLocation(file)), Status::current);
}

TEST(ExtensionInstaller, OnlyADifferingPreviousFileIsBackedUp) {
    testing::TemporaryDirectory directory;
    const std::string file = directory.write("ext.ts", "old one");
    const sys::Url location = fileLocation(file);

    // Three installs share one time. The first saves "old one", the next finds its own text in
    // place and saves nothing, and the last saves the source text under the -2 suffix because the
    // plain name is taken.
    EXPECT_EQ(ExtensionInstaller::install(source, location, now).backup,
              fileLocation(directory.path("ext.ts.backup-1700000000")));
    EXPECT_EQ(ExtensionInstaller::install(source, location, now).backup, std::nullopt);
    EXPECT_EQ(ExtensionInstaller::install("second\n", location, now).backup,
              fileLocation(directory.path("ext.ts.backup-1700000000-2")));

    EXPECT_EQ(namesIn(directory.path()),
              (std::vector<std::string>{"ext.ts", "ext.ts.backup-1700000000", "ext.ts.backup-1700000000-2"}));
    EXPECT_EQ(contents(directory.path("ext.ts.backup-1700000000")), "old one");
    EXPECT_EQ(contents(directory.path("ext.ts.backup-1700000000-2")), source);
    EXPECT_EQ(contents(file), "second\n");
}

TEST(ExtensionInstaller, ReplacedFilesKeepTheirPermissionsWithoutOthersWriting) {
    struct Case {
        mode_t previous;
        mode_t expected;
    };
    // Write access for group and others is dropped, and the owner's read and write bits are added:
    // 0666 becomes 0644, 0777 becomes 0755 and 0400 becomes 0600.
    for (const Case& c :
         std::vector<Case>{{0600, 0600}, {0644, 0644}, {0666, 0644}, {0777, 0755}, {0400, 0600}}) {
        testing::TemporaryDirectory directory;
        const std::string file = directory.write("ext.ts", "old");
        ::chmod(file.c_str(), c.previous);

        const InstalledFile installed = ExtensionInstaller::install(source, fileLocation(file), now);

        ASSERT_TRUE(installed.backup.has_value());
        EXPECT_EQ(permissions(file), c.expected) << std::oct << c.previous;
        // The backup gets the adjusted mode too, not the one the old file had: 0666 leaves 0644 on
        // both files.
        EXPECT_EQ(permissions(directory.path("ext.ts.backup-1700000000")), c.expected)
            << std::oct << c.previous;
    }
}

TEST(ExtensionInstaller, APreviousFileThatIsNotTextIsKeptByteForByte) {
    testing::TemporaryDirectory directory;
    // The length is given because the second byte is NUL, where a plain literal would end after
    // one byte. 0xff never occurs in UTF-8, so the backup cannot depend on decoding the old file
    // as text.
    const std::string bytes("\xff\x00\xfe binary", 10);
    const std::string file = directory.write("ext.ts", bytes);

    ExtensionInstaller::install(source, fileLocation(file), now);

    EXPECT_EQ(contents(directory.path("ext.ts.backup-1700000000")), bytes);
    EXPECT_EQ(contents(file), source);
}

TEST(ExtensionInstaller, InstallRenamesStrayBackupsBesideTheFile) {
    testing::TemporaryDirectory directory;
    directory.write("ext.ts", source);
    // A stray keeps its number when the new name is free, so ext.backup-100.ts becomes
    // ext.ts.backup-100. For 200 that name is taken, so "stray two" gets the install time instead
    // and "already kept" stays untouched.
    directory.write("ext.backup-100.ts", "stray one");
    directory.write("ext.backup-200.ts", "stray two");
    directory.write("ext.ts.backup-200", "already kept");
    const sys::Url location = fileLocation(directory.path("ext.ts"));
    // The text already matches, so only the strays can make the state outdated here.
    ASSERT_EQ(ExtensionInstaller::status(source, location), Status::outdated);

    // The returned backup stands for the replaced file alone; strays renamed by the same call are
    // not reported in it.
    EXPECT_EQ(ExtensionInstaller::install(source, location, now).backup, std::nullopt);

    EXPECT_EQ(ExtensionInstaller::status(source, location), Status::current);
    EXPECT_EQ(namesIn(directory.path()),
              (std::vector<std::string>{"ext.ts", "ext.ts.backup-100", "ext.ts.backup-1700000000",
                                        "ext.ts.backup-200"}));
    EXPECT_EQ(contents(directory.path("ext.ts.backup-100")), "stray one");
    EXPECT_EQ(contents(directory.path("ext.ts.backup-200")), "already kept");
    EXPECT_EQ(contents(directory.path("ext.ts.backup-1700000000")), "stray two");
}

TEST(ExtensionInstaller, ADirectoryInThePlaceOrAURLOfNoLocalFileIsRefused) {
    testing::TemporaryDirectory directory;
    fs::create_directories(directory.path("ext.ts/inside"));
    EXPECT_THROW(ExtensionInstaller::install(source, fileLocation(directory.path("ext.ts")), now),
                 sys::SystemError);
    // The refusal must leave the directory and what it holds where they were.
    EXPECT_TRUE(fs::is_directory(directory.path("ext.ts/inside")));

    // The message is checked as well as the throw, hence the try block; FAIL covers an install
    // that returns normally.
    try {
        ExtensionInstaller::install(source, testing::url("https://example.invalid/ext.ts"), now);
        FAIL() << "a URL that names no local file was accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(),
                  "Cannot write an extension to https://example.invalid/ext.ts: it is not a local file.");
    }
}

TEST(ExtensionInstaller, AFolderThatRefusesTheBackupStopsTheInstall) {
    const testing::PermissionsEnforced enforced;
    testing::TemporaryDirectory directory;
    fs::create_directories(directory.path("locked"));
    const std::string locked = directory.write("locked/ext.ts", "previous");
    ::chmod(directory.path("locked").c_str(), 0500);
    // Mode 0500 lets the folder be read and entered, but no entry can be created in it, so the
    // backup cannot be written. Install must then give up before touching the old file, whose text
    // would otherwise be lost.
    EXPECT_THROW(ExtensionInstaller::install(source, fileLocation(locked), now), sys::SystemError);
    ::chmod(directory.path("locked").c_str(), 0700);
    EXPECT_EQ(contents(locked), "previous");
    // A single remaining name also rules out a partial backup or temporary file left behind.
    EXPECT_EQ(namesIn(directory.path("locked")), std::vector<std::string>{"ext.ts"});
}

}  // namespace
}  // namespace glim::hooks
