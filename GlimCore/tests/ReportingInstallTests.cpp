/*
 * Checks how an install identifier is created on first request, kept in a text file under the
 * given directory, and replaced on renewal or when the stored text is not accepted. Each test uses
 * its own temporary directory, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "GlimCore/Reporting/ReportingInstall.hpp"
#include "GlimCore/Reporting/ReportingWire.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using testing::TemporaryDirectory;

TEST(ReportingInstall, KeepsOneIdentifierUntilRenewed) {
    TemporaryDirectory home{"glim-install"};
    const ReportingInstall install{home.path("config")};
    const UUID first = install.installID();
    const std::string stored = testing::contents(home.path("config/reporting-install-id"));
    EXPECT_EQ(stored, reportingInstallIDText(first) + "\n");
    EXPECT_EQ(testing::permissions(home.path("config/reporting-install-id")), mode_t{0600});
    EXPECT_EQ(install.installID(), first);
    const UUID renewed = install.renew();
    EXPECT_NE(renewed, first);
    EXPECT_EQ(install.installID(), renewed);
}

TEST(ReportingInstall, ReplacesAnythingButTheLowercaseForm) {
    TemporaryDirectory home{"glim-install"};
    const UUID id = UUID::random();
    // The first text spells the same UUID in uppercase, and the third is lowercase but has 3 where
    // a version 4 UUID has a 4. Neither may be kept.
    for (const std::string& contents : {id.uuidString() + "\n", std::string("not an identifier"),
                                        std::string("0f8e6a52-3c1d-3b7a-9e21-5d6c7b8a9f10")}) {
        home.write("reporting-install-id", contents);
        const UUID made = ReportingInstall{home.path()}.installID();
        EXPECT_NE(made, id) << contents;
        EXPECT_EQ(testing::contents(home.path("reporting-install-id")), reportingInstallIDText(made) + "\n");
    }
    // Whitespace around the lowercase form is tolerated, so it must not cost the install its
    // identifier.
    home.write("reporting-install-id", "  " + reportingInstallIDText(id) + "\n\n");
    EXPECT_EQ(ReportingInstall{home.path()}.installID(), id);
}

TEST(ReportingInstall, AnIdentifierThatCannotBeStoredIsStillValid) {
    TemporaryDirectory home{"glim-install"};
    // A plain file in place of the parent directory makes creating the folder fail.
    home.write("blocked", "a file where the folder should be");
    const ReportingInstall install{home.path("blocked/config")};
    EXPECT_TRUE(isReportingInstallIDText(reportingInstallIDText(install.installID())));
}

}  // namespace
}  // namespace glim
