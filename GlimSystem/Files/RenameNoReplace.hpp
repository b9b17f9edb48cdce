#pragma once

#include <string>

namespace glim::sys {

// rename(2) that refuses to replace anything at `to`: renameat2 with RENAME_NOREPLACE; where the
// file system cannot promise that, a plain rename once nothing is seen at `to`. 0, or -1 with
// errno set (EEXIST when the name is taken, EXDEV across file systems), as the call itself.
int renameNoReplace(const std::string& from, const std::string& to);

}  // namespace glim::sys
