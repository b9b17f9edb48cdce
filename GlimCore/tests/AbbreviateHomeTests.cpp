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

}  // namespace
}  // namespace glim
