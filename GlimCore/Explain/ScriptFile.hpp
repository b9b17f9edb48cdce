#pragma once

#include <optional>
#include <string>

#include "GlimCore/Explain/ScriptSource.hpp"

namespace glim {

// The contents of a script file a command runs, read without following any symbolic link below
// the root: a regular file of 1 to 64,000 bytes, owned by the effective user when the file asks
// for that, valid UTF-8 and not blank. Anything else, a failed call included, gives nothing.
std::optional<std::string> readScriptFile(const ScriptSource::File& file);

}  // namespace glim
