#pragma once

#include <string>

namespace glim::sys {

// rename(2) that refuses to replace anything at `to`: renameat2 with RENAME_NOREPLACE; where the
// file system cannot promise that, a plain rename once nothing is seen at `to`. 0, or -1 with
// errno set (EEXIST when the name is taken, EXDEV across file systems), as the call itself.
int renameNoReplace(const std::string& from, const std::string& to);

// As renameNoReplace for what is not a folder, falling back instead to a hard link at `to` and the
// removal of `from`: a link refuses a taken name as surely as the rename. false when something is
// at `to` (both stay as they were); throws SystemError for other failures.
bool renameFileNoReplace(const std::string& from, const std::string& to);

}  // namespace glim::sys
