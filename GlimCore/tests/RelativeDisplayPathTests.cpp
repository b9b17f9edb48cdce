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

TEST(RelativeDisplayPath, APathOutsideTheRootButInTheHomeIsWrittenFromTheHome) {
    struct Case {
        const char* path;
        const char* home;
        const char* expected;
    };
    const auto repo = url("file:///work/tmp/repo");
    const std::vector<Case> cases = {
        {"/work/tmp/home/.ssh/id_rsa", "/work/tmp/home", "~/.ssh/id_rsa"},
        {"/work/tmp/home/.ssh/id_rsa", "/work/tmp/home/", "~/.ssh/id_rsa"},
        {"/work/tmp/home", "/work/tmp/home", "~"},
        {"/work/tmp/repo/../home/.aws/credentials", "/work/tmp/home", "~/.aws/credentials"},
        {"/work/tmp/homework/x", "/work/tmp/home", "../homework/x"},
        {"/etc/passwd", "/work/tmp/home", "../../../etc/passwd"},
        {"/work/tmp/home/.ssh/id_rsa", "", "../home/.ssh/id_rsa"},
        // Inside the root the path stays relative, even with the root in the home.
        {"/work/tmp/repo/src/main.c", "/work/tmp", "src/main.c"},
        {"/work/tmp/repo", "/work/tmp", "."},
        {"/work/tmp/other/x", "/work/tmp", "~/other/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relativeDisplayPath(c.path, std::nullopt, repo, c.home), c.expected)
            << c.path << " " << c.home;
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
