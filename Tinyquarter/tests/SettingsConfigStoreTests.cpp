/*
 * Checks how SettingsConfigStore reads and updates a real config.json in a temporary folder.
 * Reading a bad file yields the default configuration together with a failure that can be put into
 * words, whereas the update that marks the disclosure throws on a file it cannot parse. The tests
 * rewrite the file between calls and keep one store, so every call has to look at the disk again.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"
#include "Tinyquarter/SettingsStore/SettingsConfigStore.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace glim::app {
namespace {

class SettingsConfigStoreTest : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // store is called. Earlier content is replaced.
    void write(const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

    glim::testing::TemporaryDirectory dir{"glim-settings-store"};
    // dir must be declared before path, and path before store, as each is initialised from the one
    // above.
    std::string path = dir.path("config.json");
    SettingsConfigStore store{glim::testing::url(*sys::fileURL(path))};
    const Date now = Date::fromUnixSeconds(1'800'000'000);
};

TEST_F(SettingsConfigStoreTest, AFileThatCannotBeReadGivesTheDefaultsAndSaysWhy) {
    // A number where a string belongs fails the whole read, so every setting falls back to its
    // default.
    write(R"({"globalHotkey": 3})");
    const SettingsConfigStore::Reading reading = store.read();
    EXPECT_EQ(reading.configuration, Configuration{});
    EXPECT_EQ(reading.configuration.globalHotkey, "ctrl+opt+space");
    EXPECT_EQ(reading.configuration.officeHotkey, "ctrl+opt+shift+space");
    ASSERT_TRUE(reading.failure);
    EXPECT_EQ(
        unreadableConfigurationNote(*reading.failure),
        "config.json could not be read: Config at " + path +
            " could not be read: The value at globalHotkey is not a string. Changes cannot be saved until it "
            "is fixed.");
    write(R"({"soundEnabled": true})");
    EXPECT_EQ(store.read().failure, std::nullopt);
    EXPECT_TRUE(store.load().soundEnabled);
}

// The rows write a path under the home folder with "~"; the sentence about the file does too.
TEST_F(SettingsConfigStoreTest, TheSentenceAboutAnUnreadableFileWritesItsPlaceUnderHomeWithATilde) {
    glim::testing::ScopedEnvironment environment;
    environment.set("HOME", dir.path());
    write(R"({"globalHotkey": 3})");
    const SettingsConfigStore::Reading reading = store.read();
    ASSERT_TRUE(reading.failure);
    EXPECT_EQ(unreadableConfigurationNote(*reading.failure),
              "config.json could not be read: Config at ~/config.json could not be read: The value at "
              "globalHotkey is "
              "not a string. Changes cannot be saved until it is fixed.");
}

TEST_F(SettingsConfigStoreTest, TheDisclosureIsMarkedOnceWithTheCrashReportsStart) {
    write(R"({"futureKey": 1})");
    const auto [marked, changed] = store.markReportingDisclosureShown(now);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(marked.reportingDisclosureShown);
    EXPECT_EQ(marked.crashReportsActiveSince, now.unixSeconds());
    // Marking keeps keys the program does not know, so an update does not strip them from the
    // file.
    EXPECT_EQ(ConfigurationLoader::load(store.url).document["futureKey"], 1);

    const std::string bytes = glim::testing::contents(path);
    // A second call 60 seconds later reports no change, keeps the first start date and leaves the
    // file byte for byte as it was.
    const auto [again, changedAgain] = store.markReportingDisclosureShown(now.advanced(60));
    EXPECT_FALSE(changedAgain);
    EXPECT_EQ(again, marked);
    EXPECT_EQ(glim::testing::contents(path), bytes);

    // With crash reports off there is no start date, so marking removes the stored 5.
    write(R"({"crashReportsEnabled": false, "crashReportsActiveSince": 5})");
    EXPECT_EQ(store.markReportingDisclosureShown(now).first.crashReportsActiveSince, std::nullopt);
    write("{");
    EXPECT_THROW(store.markReportingDisclosureShown(now), ConfigurationError);
}

}  // namespace
}  // namespace glim::app
