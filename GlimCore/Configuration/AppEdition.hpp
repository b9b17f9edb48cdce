#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace glim {

// The installed program (standard) or a development build that runs beside it (local). The
// edition keeps the two apart: it names the product and the directories of the configuration
// file and the state. On Linux there is no bundle to read it from, so it is chosen when the
// programs are built (the CMake option GLIM_EDITION) and the application and `glim` agree.
enum class AppEdition { standard, local };

inline constexpr std::array<AppEdition, 2> allAppEditions = {AppEdition::standard, AppEdition::local};

// The raw value, an application identifier: "org.glimagents.Glimagents" or
// "org.glimagents.Glimagents.local".
std::string_view toString(AppEdition edition);
// The edition whose identifier is exactly `rawValue`.
std::optional<AppEdition> parseAppEdition(std::string_view rawValue);

// "Glimagents" or "Glimagents Local".
std::string_view displayName(AppEdition edition);
// The directory name under the configuration and state roots: "glimagents" or "glimagents-local".
std::string_view directoryName(AppEdition edition);

// The edition these programs were built as.
AppEdition builtAppEdition();

// The edition of this process (AppEdition.current): settled on first use and kept for the life of
// the process; any thread may ask.
AppEdition currentAppEdition();

// Makes currentAppEdition() answer `edition` while it lives, so tests can take the local edition's
// paths in a standard build. Guards nest; the innermost wins. Tests only.
class ScopedAppEditionOverride {
public:
    explicit ScopedAppEditionOverride(AppEdition edition);
    ScopedAppEditionOverride(const ScopedAppEditionOverride&) = delete;
    ScopedAppEditionOverride& operator=(const ScopedAppEditionOverride&) = delete;
    ~ScopedAppEditionOverride();

private:
    int previous_;
};

}  // namespace glim
