#include "GlimSystem/Files/UniqueDirectory.hpp"

#include <stdlib.h>

#include "GlimSystem/Core/SystemError.hpp"

namespace glim::sys {

std::string makeUniqueDirectory(std::string_view pathPrefix) {
    std::string path = std::string(pathPrefix) + "XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) throwErrno("mkdtemp", pathPrefix);
    return path;
}

}  // namespace glim::sys
