#include <gtest/gtest.h>

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimReporting/Consent/ReportingConsent.hpp"
#include "GlimReporting/Consent/ReportingConsentState.hpp"

namespace glim::reporting {
namespace {

const Date since = Date::fromUnixSeconds(1'770'000'000);
const Date later = Date::fromUnixSeconds(1'780'000'000);

TEST(ReportingConsentState, ComesFromTheConfigurationOnlyAfterTheDisclosure) {
    Configuration configuration;
    configuration.usageStatisticsEnabled = true;
    configuration.crashReportsEnabled = true;
    configuration.crashReportsActiveSince = since.unixSeconds();
    configuration.usageBatchesPurgeGeneration = 3;
    EXPECT_EQ(ReportingConsentState::from(configuration), (ReportingConsentState{false, std::nullopt, 3}));
    configuration.reportingDisclosureShown = true;
    EXPECT_EQ(ReportingConsentState::from(configuration), (ReportingConsentState{true, since, 3}));
}

TEST(ReportingConsentState, AFailedSaveNeverKeepsAChannelOn) {
    const struct {
        ReportingConsentState onDisk;
        ReportingConsentState intended;
        ReportingConsentState result;
    } cases[] = {
        {{true, since, 1}, {false, since, 2}, {false, since, 1}},
        {{true, since, 1}, {true, std::nullopt, 1}, {true, std::nullopt, 1}},
        {{false, std::nullopt, 1}, {true, later, 1}, {false, std::nullopt, 1}},
        {{true, since, 1}, {true, later, 1}, {true, since, 1}},
        {{false, std::nullopt, 4}, {false, std::nullopt, 4}, {false, std::nullopt, 4}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(ReportingConsentState::afterFailedSave(row.onDisk, row.intended), row.result);
}

TEST(ReportingConsentState, NoServiceMeansBothChannelsOff) {
    const ReportingConsentState on{true, since, 2};
    EXPECT_EQ(on.reachable(true), on);
    EXPECT_EQ(on.reachable(false), (ReportingConsentState{false, std::nullopt, 2}));
}

TEST(ReportingConsent, ADefaultBuildHasNoServiceAndNamesNone) {
    for (const AppEdition edition : {AppEdition::standard, AppEdition::local}) {
        EXPECT_EQ(ReportingConsent::endpoint(edition), "");
        EXPECT_EQ(ReportingConsent::destination(edition), std::nullopt);
        EXPECT_EQ(ReportingConsent::disclosure(edition), std::nullopt);
    }
}

TEST(ReportingConsent, DestinationIsTheAddressHost) {
    EXPECT_EQ(httpsHost("https://reports.example.org"), "reports.example.org");
    EXPECT_EQ(httpsHost("https://reports.example.org:8443/v1"), "reports.example.org");
    EXPECT_EQ(httpsHost("http://reports.example.org"), "");
    EXPECT_EQ(httpsHost("https://user:pw@reports.example.org"), "");
    EXPECT_EQ(httpsHost(""), "");
}

}  // namespace
}  // namespace glim::reporting
