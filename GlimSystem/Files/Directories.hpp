#pragma once

#include <sys/types.h>

#include <string>

namespace glim::sys {

// Creates every missing directory on the way to path, each with exactly mode whatever the
// umask. Directories that already exist keep their mode. Throws SystemError, with ENOTDIR
// when some component exists but is not a directory.
void createDirectories(const std::string& path, mode_t mode = 0700);

}  // namespace glim::sys
