#include <gtest/gtest.h>

#include <sys/stat.h>

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimReporting/Consent/ReportingConfiguration.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::reporting {
namespace {

const Date now = Date::fromUnixSeconds(1'772'625'600);

sys::Url location(const std::string& path) {
    return *sys::parseUrl(*sys::fileURL(path));
}

TEST(ReportingConfiguration, StampsTheStartOfCrashReportsIntoTheFile) {
    glim::testing::TemporaryDirectory home{"glim-config"};
    Configuration saved;
    saved.reportingDisclosureShown = true;
    ConfigurationLoader::save(saved, location(home.path("config.json")));
    const Configuration loaded = loadReportingConfiguration(location(home.path("config.json")), now);
    EXPECT_EQ(loaded.crashReportsActiveSince, now.unixSeconds());
    EXPECT_EQ(ConfigurationLoader::load(location(home.path("config.json"))).configuration, loaded);
}

TEST(ReportingConfiguration, AStartThatCannotBeSavedKeepsCrashReportsOffForThisLaunch) {
    const glim::testing::PermissionsEnforced enforced;
    glim::testing::TemporaryDirectory home{"glim-config"};
    Configuration saved;
    saved.reportingDisclosureShown = true;
    ConfigurationLoader::save(saved, location(home.path("config.json")));
    ::chmod(home.path().c_str(), 0500);
    const Configuration loaded = loadReportingConfiguration(location(home.path("config.json")), now);
    ::chmod(home.path().c_str(), 0700);
    EXPECT_FALSE(loaded.crashReportsEnabled);
    EXPECT_FALSE(loaded.crashReportsActiveSince);
    EXPECT_TRUE(loaded.usageStatisticsActive());
}

TEST(ReportingConfiguration, AnUnreadableFileGivesNothingActive) {
    glim::testing::TemporaryDirectory home{"glim-config"};
    home.write("config.json", "not json");
    const Configuration loaded = loadReportingConfiguration(location(home.path("config.json")), now);
    EXPECT_FALSE(loaded.usageStatisticsActive());
    EXPECT_FALSE(loaded.crashReportsActiveSinceDate());
}

}  // namespace
}  // namespace glim::reporting
