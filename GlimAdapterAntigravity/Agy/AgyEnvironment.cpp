/*
 * Copies a fixed list of variables into a fresh map and sets the marker last, so nothing else in
 * the given environment passes through.
 */
#include "GlimAdapterAntigravity/Agy/AgyEnvironment.hpp"

namespace glim::agy {

AgyEnvironmentMap agyEnvironment(const AgyEnvironmentMap& environment) {
    AgyEnvironmentMap kept;
    for (const char* name : {"HOME", "USER", "LOGNAME", "PATH", "LANG", "LC_ALL", "TMPDIR"}) {
        if (const auto found = environment.find(name); found != environment.end()) kept.insert(*found);
    }
    kept["GLIMAGENTS_INTERNAL_RUN"] = "1";
    return kept;
}

}  // namespace glim::agy
