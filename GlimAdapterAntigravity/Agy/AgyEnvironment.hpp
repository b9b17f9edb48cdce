#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace glim::agy {

using AgyEnvironmentMap = std::map<std::string, std::string>;

// The environment of every agy process this program starts: HOME, USER, LOGNAME, PATH, LANG,
// LC_ALL and TMPDIR of the given one, each when present, and GLIMAGENTS_INTERNAL_RUN=1, by which
// the installed hooks leave the run alone.
AgyEnvironmentMap agyEnvironment(const AgyEnvironmentMap& environment);

}  // namespace glim::agy
