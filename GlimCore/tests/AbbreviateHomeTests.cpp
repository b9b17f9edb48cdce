#include "GlimCore/Paths/AbbreviateHome.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(AbbreviateHome, OnlyTheHomeItselfOrAPathInsideItIsShortened) {
    const struct {
        const char* path;
        const char* home;
        const char* shown;
    } cases[] = {
        {"/home/dev/x", "/home/dev", "~/x"},
        {"/home/devops/x", "/home/dev", "/home/devops/x"},
        {"/home/dev", "/home/dev", "~"},
        {"/home/dev/", "/home/dev", "~/"},
        {"/home/dev/src/app", "/home/dev/", "~/src/app"},
        {"/home/devops", "/home/dev/", "/home/devops"},
        {"/home/dev/x", "", "/home/dev/x"},
        {"/home/dev/x", "/", "/home/dev/x"},
        {"relative/home/dev", "/home/dev", "relative/home/dev"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.path) + " under " + row.home);
        EXPECT_EQ(abbreviateHome(row.path, row.home), row.shown);
    }
}

// The sentences the windows show from elsewhere quote paths whole: each one under the home reads
// "~", and nothing that merely begins like the home does.
TEST(AbbreviateHome, ASentenceShortensEachPathUnderTheHome) {
    const struct {
        const char* text;
        const char* home;
        const char* shown;
    } cases[] = {
        {"Left /home/dev/.claude/settings.json unchanged. Check that the file is a valid JSON object, then "
         "retry "
         "setup.",
         "/home/dev",
         "Left ~/.claude/settings.json unchanged. Check that the file is a valid JSON object, then retry "
         "setup."},
        {"no Codex session logs at /home/dev/.codex/sessions", "/home/dev/",
         "no Codex session logs at ~/.codex/sessions"},
        {"Config at /home/dev/.config/glimagents/config.json could not be read: line 1", "/home/dev",
         "Config at ~/.config/glimagents/config.json could not be read: line 1"},
        {"/home/dev/a and /home/dev/b", "/home/dev", "~/a and ~/b"},
        {"the home /home/dev. (\"/home/dev\")", "/home/dev", "the home ~. (\"~\")"},
        {"/home/devops/x, /home/dev.old/x, /home/dev.x", "/home/dev",
         "/home/devops/x, /home/dev.old/x, /home/dev.x"},
        {"file:///home/dev/x and a/home/dev/y", "/home/dev", "file:///home/dev/x and a/home/dev/y"},
        {"at /home/dev/x", "", "at /home/dev/x"},
        {"at /home/dev/x", "/", "at /home/dev/x"},
        {"", "/home/dev", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.text) + " under " + row.home);
        EXPECT_EQ(abbreviateHomeInText(row.text, row.home), row.shown);
    }
}

}  // namespace
}  // namespace glim
