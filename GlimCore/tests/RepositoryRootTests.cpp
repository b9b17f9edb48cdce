/*
 * Checks that a file URL leads to the closest directory at or above it that holds a .git entry,
 * and that the result is empty when there is none or the URL is not a file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim {
namespace {

using glim::testing::url;

TEST(RepositoryRoot, IsTheNearestDirectoryHoldingGit) {
    const glim::testing::TemporaryDirectory temporary("glim-repository-root");
    const std::string repository = temporary.path("repo");
    const std::string worktree = temporary.path("worktree");
    std::filesystem::create_directories(repository + "/.git");
    std::filesystem::create_directories(repository + "/src/deep");
    std::filesystem::create_directories(worktree + "/lib");
    // In a linked worktree .git is a file, not a directory, so looking for directories alone would
    // miss this root.
    temporary.write("worktree/.git", "gitdir: " + repository + "/.git/worktrees/w\n");
    std::filesystem::create_directories(temporary.path("plain/dir"));

    const auto root = [](const std::string& path) { return repositoryRoot(url("file://" + path)); };
    EXPECT_EQ(root(repository + "/src/deep"), url("file://" + repository));
    EXPECT_EQ(root(repository), url("file://" + repository));
    // Dot segments and a trailing slash must not show in the result.
    EXPECT_EQ(root(repository + "/src/../src/deep/"), url("file://" + repository));
    EXPECT_EQ(root(worktree + "/lib"), url("file://" + worktree));
    // Holds only if no directory above the temporary one contains .git.
    EXPECT_EQ(root(temporary.path("plain/dir")), std::nullopt);
    EXPECT_EQ(repositoryRoot(url("file:///")), std::nullopt);
    EXPECT_EQ(repositoryRoot(url("https://example.invalid/repo")), std::nullopt);
}

}  // namespace
}  // namespace glim
