#include "GlimSystem/Process/CurrentProcess.hpp"

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

TEST(ProcessExists, TellsExistingProcessesFromGoneOnes) {
    EXPECT_TRUE(processExists(currentProcessId()));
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

// A process of another user cannot be signalled, and is alive all the same. The check runs as a
// user who owns neither process: the test itself against pid 1 (root's) when it is not root, and
// under root a child that drops to nobody against the test.
TEST(ProcessExists, AnotherUsersProcessIsAlive) {
    if (effectiveUser() != 0) {
        ASSERT_NE(::kill(1, 0), 0) << "pid 1 belongs to this user, so no other user's process is at hand";
        EXPECT_TRUE(processExists(1));
        return;
    }
    enum Outcome { alive = 0, gone = 1, cannotDrop = 2, signalled = 3 };
    const pid_t owner = currentProcessId();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(cannotDrop);
        if (::kill(owner, 0) == 0) ::_exit(signalled);
        ::_exit(processExists(owner) ? alive : gone);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), alive);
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
