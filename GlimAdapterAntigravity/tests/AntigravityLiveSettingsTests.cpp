/*
 * Drives AntigravityLiveSettings over a real config.json to pin down when a read loads the file
 * again and what it returns if loading fails. Each test writes the file, sets its timestamp where
 * the difference must be certain, reads the settings, then checks the value against the fixture's
 * load counter and collected reports. Since the counter sits inside the loader callback, it shows
 * whether the cache or the loader answered.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GlimAdapterAntigravity/Adapter/AntigravityLiveSettings.hpp"
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::agy {
namespace {

std::string configurationWith(const std::string& scope) {
    return R"({"adapterSettings":{"antigravity":{"approvals":"on","approvalScope":")" + scope + R"("}}})";
}

// Sets the time explicitly so that two quick writes can't end up with the same stamp by chance. A
// failed assertion here returns from this helper but doesn't stop the calling test.
void setModificationTime(const std::string& path, long seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Member order matters: path is built from directory, and the callbacks in settings capture this
// and touch loads and reports, so those are declared before it.
struct Fixture {
    glim::testing::TemporaryDirectory directory{"glim-agy-live"};
    std::string path = directory.path("config.json");
    int loads = 0;
    std::vector<std::string> reports;
    AntigravityLiveSettings settings{path,
                                     {{"approvalScope", "initial"}},
                                     [this](const std::string& file) {
                                         ++loads;
                                         return ConfigurationLoader::load(fileLocation(file)).configuration;
                                     },
                                     [this](const std::string& message) { reports.push_back(message); }};

    std::string scope() { return settings.read().at("approvalScope"); }
};

TEST(AntigravityLiveSettings, ReloadsOnlyWhenTheFilesStampChanges) {
    Fixture fixture;
    // The scopes "risky", "custo" and "allCh" have five characters each, so all three
    // configurations have equal size and a size check alone could not tell them apart.
    fixture.directory.write("config.json", configurationWith("risky"));
    setModificationTime(fixture.path, 1'800'000'000, 100);
    EXPECT_EQ(fixture.scope(), "risky");
    EXPECT_EQ(fixture.scope(), "risky");
    EXPECT_EQ(fixture.loads, 1) << "an unchanged file is not read again";

    // Same size and second, another nanosecond.
    fixture.directory.write("config.json", configurationWith("custo"));
    setModificationTime(fixture.path, 1'800'000'000, 200);
    EXPECT_EQ(fixture.scope(), "custo");
    EXPECT_EQ(fixture.loads, 2);

    // Replaced by another file (a new inode) with the same size and time.
    const std::string other = fixture.directory.write("other.json", configurationWith("allCh"));
    setModificationTime(other, 1'800'000'000, 200);
    // The rename keeps the time set on other.json, leaving the inode as the difference that
    // triggers load three.
    ASSERT_EQ(std::rename(other.c_str(), fixture.path.c_str()), 0);
    EXPECT_EQ(fixture.scope(), "allCh");
    EXPECT_EQ(fixture.loads, 3);
    EXPECT_TRUE(fixture.reports.empty());
}

TEST(AntigravityLiveSettings, AMalformedFileKeepsTheLastGoodSettingsAndIsReportedOncePerChange) {
    Fixture fixture;
    fixture.directory.write("config.json", configurationWith("allChanges"));
    EXPECT_EQ(fixture.scope(), "allChanges");
    fixture.directory.write("config.json", "{ not json");
    setModificationTime(fixture.path, 1'800'000'100, 0);
    EXPECT_EQ(fixture.scope(), "allChanges");
    EXPECT_EQ(fixture.scope(), "allChanges");
    ASSERT_EQ(fixture.reports.size(), 1u);
    EXPECT_EQ(fixture.reports[0].rfind("Antigravity approvals keep their last good settings: ", 0), 0u)
        << fixture.reports[0];

    // A configuration without an Antigravity entry turns the settings off.
    fixture.directory.write("config.json", "{}");
    setModificationTime(fixture.path, 1'800'000'200, 0);
    // An empty map, not the last good one: valid JSON without the entry counts as a successful
    // load, so no second report is added.
    EXPECT_TRUE(fixture.settings.read().empty());
    EXPECT_EQ(fixture.reports.size(), 1u);
}

TEST(AntigravityLiveSettings, AMissingFileIsLoadedOncePerChangeBetweenPresentAndAbsent) {
    Fixture fixture;
    EXPECT_TRUE(fixture.settings.read().empty()) << "the first read loads, and no file is the defaults";
    EXPECT_TRUE(fixture.settings.read().empty());
    EXPECT_EQ(fixture.loads, 1);
    fixture.directory.write("config.json", configurationWith("risky"));
    EXPECT_EQ(fixture.scope(), "risky");
    ASSERT_EQ(std::remove(fixture.path.c_str()), 0);
    EXPECT_TRUE(fixture.settings.read().empty());
    // Three loads: absent at first, then present, then absent again. The repeated read while
    // absent added none.
    EXPECT_EQ(fixture.loads, 3);
}

}  // namespace
}  // namespace glim::agy
