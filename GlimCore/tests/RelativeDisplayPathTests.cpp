#include "GlimCore/Paths/RelativeDisplayPath.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace glim {
namespace {

std::optional<sys::Url> url(const char* text) {
    std::optional<sys::Url> parsed = sys::parseUrl(text);
    EXPECT_TRUE(parsed) << text;
    return parsed;
}

TEST(RelativeDisplayPath, WritesThePathFromTheRepositoryRootOrElseTheWorkingDirectory) {
    struct Case {
        const char* path;
        std::optional<sys::Url> workingDirectory;
        std::optional<sys::Url> repositoryRoot;
        const char* expected;
    };
    const auto repo = url("file:///Users/a/repo");
    const auto sub = url("file:///Users/a/repo/sub");
    const std::vector<Case> cases = {
        {"/Users/a/repo/src/main.c", std::nullopt, repo, "src/main.c"},
        {"/Users/a/other/x", std::nullopt, repo, "../other/x"},
        {"/Users/a/repo", std::nullopt, repo, "."},
        {"/Users/a/repo/", std::nullopt, repo, "."},
        {"/", std::nullopt, repo, "../../.."},
        {"/Users/a/repository/x", std::nullopt, repo, "../repository/x"},
        {"b.txt", sub, std::nullopt, "b.txt"},
        {"b.txt", sub, repo, "sub/b.txt"},
        {"../b.txt", sub, repo, "b.txt"},
        {"b.txt", std::nullopt, repo, "b.txt"},
        {"./src//./x/../main.c", std::nullopt, repo, "src/main.c"},
        {"/Users/a/repo/../../../../etc/passwd", std::nullopt, repo, "../../../etc/passwd"},
        {"", std::nullopt, repo, "."},
        {"/tmp/x", std::nullopt, url("file:///"), "tmp/x"},
        {"/Users/a/repo/my file.txt", std::nullopt, url("file:///Users/a/repo/"), "my file.txt"},
        {"/Users/a/my repo/a", std::nullopt, url("file:///Users/a/my%20repo"), "a"},
        {"~/.ssh/id_ed25519", sub, repo, "~/.ssh/id_ed25519"},
        {"~", sub, repo, "~"},
        {"~al/.aws/credentials", std::nullopt, repo, "~al/.aws/credentials"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relativeDisplayPath(c.path, c.workingDirectory, c.repositoryRoot), c.expected) << c.path;
    }
}

TEST(RelativeDisplayPath, ReturnsThePathUnchangedWithoutALocalRoot) {
    for (const char* path : {"relative/x.txt", "/abs/../x", "", "./a"}) {
        EXPECT_EQ(relativeDisplayPath(path, std::nullopt, std::nullopt), path);
        EXPECT_EQ(relativeDisplayPath(path, url("https://example.invalid/repo"), std::nullopt), path);
    }
}

}  // namespace
}  // namespace glim
