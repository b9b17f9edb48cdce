/*
 * Reads the environment afresh at each call, so a changed variable shows in the next result.
 */
#include "GlimSystem/Time/EnvironmentTimeLocale.hpp"

#include <cstdlib>

namespace glim {

std::string environmentTimeLocale() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "C";
}

}  // namespace glim
