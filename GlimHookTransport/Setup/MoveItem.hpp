#pragma once

#include <functional>
#include <string>

// Moving a whole file, folder or symbolic link to a free name, also onto another file system.
namespace glim::hooks {

// rename(2) that refuses to replace anything at `to`, as sys::renameNoReplace: 0, or -1 with errno
// set (EEXIST when the name is taken, EXDEV across file systems).
using RenameCall = std::function<int(const std::string& from, const std::string& to)>;

enum class MoveOutcome { moved, destinationTaken };

// Moves the item at `from` (a final symbolic link itself, not its target) to `to`, which must be
// free. Across file systems it copies, keeping permission bits and copying symbolic links as
// links, then removes `from`; a copy that fails part way is removed and `from` is left whole.
// Throws SystemError, or AdapterError::io when `from` could not be removed after a full copy
// (the text names both places).
MoveOutcome moveItem(const std::string& from, const std::string& to, const RenameCall& rename);

// Removes the item at `path` and everything below it, never following a symbolic link. Nothing
// there is fine; other failures throw SystemError.
void removeItem(const std::string& path);

}  // namespace glim::hooks
