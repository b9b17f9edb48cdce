#include "GlimSystem/Process/CurrentProcess.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

TEST(ProcessExists, TellsExistingProcessesFromGoneOnes) {
    EXPECT_TRUE(processExists(currentProcessId()));
    // Another user's process exists too (pid 1 belongs to root).
    if (effectiveUser() != 0) {
        EXPECT_TRUE(processExists(1));
    }
    // Ids of 0 and below address process groups, never one process.
    EXPECT_FALSE(processExists(0));
    EXPECT_FALSE(processExists(-1));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(processExists(child));
}

TEST(CurrentDirectory, NamesTheWorkingDirectoryUntilItIsRemoved) {
    const std::filesystem::path before = std::filesystem::current_path();
    EXPECT_EQ(currentDirectory(), before.string());

    const std::filesystem::path gone =
        std::filesystem::temp_directory_path() / ("glim-cwd-gone-" + std::to_string(currentProcessId()));
    std::filesystem::create_directory(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    EXPECT_EQ(currentDirectory(), std::nullopt);
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace glim::sys
