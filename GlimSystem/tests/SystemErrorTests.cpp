/*
 * Checks two building blocks for system calls: an error that keeps the call, its errno code and a
 * readable sentence, and a descriptor owner that closes on destruction and is left empty when
 * moved from.
 */
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <gtest/gtest.h>

namespace glim::sys {
namespace {

TEST(SystemError, CarriesCallCodeAndReadableSentence) {
    SystemError error("open", ENOENT, "/nowhere");
    EXPECT_EQ(error.call(), "open");
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.description(), "open /nowhere: No such file or directory");
}

TEST(FileDescriptor, ClosesOnceAndMovesOwnership) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        FileDescriptor first(raw);
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.get(), raw);
    }
    errno = 0;
    // Asks about the raw number after both owners are gone; EBADF means that it is no longer open.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace glim::sys
