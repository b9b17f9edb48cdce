/*
 * Checks which manifest and art folder a configuration leads to, with and without a shipped
 * resource directory, and when an installation prefix counts as having one.
 */
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"

#include "GlimTesting/TemporaryDirectory.hpp"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

std::string currentDirectory() {
    return std::filesystem::current_path().string();
}

TEST(OfficeArtLocation, TheShippedArtServesOnlyDefaultPaths) {
    const std::string shipped = "/opt/glim/share/glimagents";
    Configuration defaults;
    // With untouched settings the art folder is the shipped directory itself. Without one, both
    // paths start at the working directory and the art lies in a subfolder.
    EXPECT_EQ(OfficeArtLocation(defaults, shipped),
              OfficeArtLocation(shipped + "/art-manifest.json", shipped));
    EXPECT_EQ(OfficeArtLocation(defaults, std::nullopt),
              OfficeArtLocation(currentDirectory() + "/art-manifest.json", currentDirectory() + "/art"));

    Configuration custom;
    // Changing one path gives up the shipped art for both: only the manifest is set here, yet the
    // art folder falls back to the working directory. The tilde becomes HOME.
    custom.artManifestPath = "~/my-art/art-manifest.json";
    const char* home = ::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(
        OfficeArtLocation(custom, shipped),
        OfficeArtLocation(std::string(home) + "/my-art/art-manifest.json", currentDirectory() + "/art"));
    Configuration absolute;
    absolute.artDirectoryPath = "/srv/art/";
    // An absolute path is taken as written, with its closing slash.
    EXPECT_EQ(OfficeArtLocation(absolute, shipped).artDirectory, "/srv/art/");
}

TEST(OfficeArtLocation, AResourceDirectoryCountsOnlyWithAManifest) {
    glim::testing::TemporaryDirectory prefix;
    EXPECT_FALSE(OfficeArtLocation::resourceDirectory(prefix.path()));
    // A folder bearing the manifest's name must not count, so a check for mere existence would
    // fail here. It is removed afterwards to make room for a real file at the same path.
    std::filesystem::create_directories(prefix.path("share/glimagents/art-manifest.json"));
    EXPECT_FALSE(OfficeArtLocation::resourceDirectory(prefix.path()));
    std::filesystem::remove(prefix.path("share/glimagents/art-manifest.json"));
    prefix.write("share/glimagents/art-manifest.json", "{}");
    EXPECT_EQ(OfficeArtLocation::resourceDirectory(prefix.path()), prefix.path("share/glimagents"));
}

}  // namespace
}  // namespace glim::app
