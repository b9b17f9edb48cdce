/*
 * Maps the two editions to their identifiers, names and directories and settles which one this
 * process runs as. The build flag gives the normal answer, but currentAppEdition() first looks at
 * an atomic override that ScopedAppEditionOverride sets and later restores. That override belongs
 * to the process, so other threads see it too.
 */
#include "GlimCore/Configuration/AppEdition.hpp"

#include <atomic>

#ifndef GLIM_EDITION_LOCAL
#error "GLIM_EDITION_LOCAL must be defined by the build (0 for the standard edition, 1 for local)"
#endif

namespace glim {
namespace {

// Lies outside the enumeration's values 0 and 1, so a single integer can hold either an edition or
// the lack of one.
constexpr int noOverride = -1;

// An edition index while a test override is in force, noOverride otherwise.
std::atomic<int> editionOverride{noOverride};

}  // namespace

std::string_view toString(AppEdition edition) {
    switch (edition) {
        case AppEdition::standard:
            return "org.glimagents.Glimagents";
        case AppEdition::local:
            return "org.glimagents.Glimagents.local";
    }
    return "org.glimagents.Glimagents";
}

std::optional<AppEdition> parseAppEdition(std::string_view rawValue) {
    for (AppEdition edition : allAppEditions) {
        if (toString(edition) == rawValue) return edition;
    }
    return std::nullopt;
}

std::string_view displayName(AppEdition edition) {
    switch (edition) {
        case AppEdition::standard:
            return "Glimagents";
        case AppEdition::local:
            return "Glimagents Local";
    }
    return "Glimagents";
}

std::string_view directoryName(AppEdition edition) {
    switch (edition) {
        case AppEdition::standard:
            return "glimagents";
        case AppEdition::local:
            return "glimagents-local";
    }
    return "glimagents";
}

AppEdition builtAppEdition() {
    return GLIM_EDITION_LOCAL ? AppEdition::local : AppEdition::standard;
}

AppEdition currentAppEdition() {
    // Checked ahead of the static, so an override works even after the first use and is not itself
    // kept for good.
    if (const int forced = editionOverride.load(); forced != noOverride)
        return static_cast<AppEdition>(forced);
    // A function-local static is initialised once, and concurrent first callers wait for it.
    static const AppEdition edition = builtAppEdition();
    return edition;
}

// The exchange stores the new edition and fetches the former value in one step. An inner guard
// thus remembers the outer one's edition, and the outermost remembers noOverride.
ScopedAppEditionOverride::ScopedAppEditionOverride(AppEdition edition)
    : previous_(editionOverride.exchange(static_cast<int>(edition))) {}

ScopedAppEditionOverride::~ScopedAppEditionOverride() {
    // Correct only if guards end in the reverse order of their creation, as nested scopes do.
    editionOverride.store(previous_);
}

}  // namespace glim
