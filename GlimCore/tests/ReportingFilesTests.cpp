#include "GlimCore/Reporting/ReportingFiles.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using testing::contents;
using testing::namesIn;
using testing::permissions;
using testing::TemporaryDirectory;
using Permissions = ReportingFiles::Permissions;

TEST(ReportingFiles, PrepareDirectoryCreatesPrivateFoldersAndResetsOnlyWhenAsked) {
    TemporaryDirectory directory{"glim-reporting"};
    const std::string nested = directory.path("a/b/c");
    ReportingFiles::prepareDirectory(nested, Permissions::keep);
    EXPECT_EQ(permissions(directory.path("a")), 0700u);
    EXPECT_EQ(permissions(nested), 0700u);

    const std::string open = directory.path("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0755);
    ReportingFiles::prepareDirectory(open, Permissions::keep);
    EXPECT_EQ(permissions(open), 0755u);
    ReportingFiles::prepareDirectory(open, Permissions::reset);
    EXPECT_EQ(permissions(open), 0700u);

    const std::string file = directory.write("file", "x");
    EXPECT_THROW(ReportingFiles::prepareDirectory(file, Permissions::keep), sys::SystemError);
    EXPECT_THROW(ReportingFiles::prepareDirectory(file + "/below", Permissions::reset), sys::SystemError);
}

TEST(ReportingFiles, WriteReplacesTheFileWholeAndALinkRatherThanItsTarget) {
    TemporaryDirectory directory{"glim-reporting"};
    const std::string path = directory.path("report.json");
    ReportingFiles::write("first", path);
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(permissions(path), 0600u);

    const std::string elsewhere = directory.write("elsewhere", "keep me");
    const std::string linked = directory.path("linked.json");
    std::filesystem::create_symlink(elsewhere, linked);
    ReportingFiles::write("new", linked);
    EXPECT_EQ(contents(elsewhere), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(linked));
    EXPECT_EQ(contents(linked), "new");
    EXPECT_EQ(permissions(linked), 0600u);

    EXPECT_THROW(ReportingFiles::write("lost", directory.path("missing/report.json")), sys::SystemError);
    EXPECT_EQ(namesIn(directory.path()),
              (std::vector<std::string>{"elsewhere", "linked.json", "report.json"}))
        << "no temporary file stays behind";
}

}  // namespace
}  // namespace glim
