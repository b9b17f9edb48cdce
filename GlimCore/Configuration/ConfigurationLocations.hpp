#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <optional>
#include <string>

namespace glim {

// Where the configuration file and the state directory live. Each call reads the process
// environment afresh. A variable set to the empty text counts as unset; only a leading tilde is
// expanded ("~" or "~name"), never other variables. Every location is absolute: a relative
// GLIMAGENTS_CONFIG or GLIMAGENTS_STATE_DIR is taken from the current directory. A relative
// XDG_CONFIG_HOME or XDG_STATE_HOME is ignored, as the XDG base-directory rules ask, so that a
// stray value cannot put the configuration inside whatever directory a program was started in.
// Throws sys::SystemError only when a relative path must be resolved and the current directory
// cannot be read.

// The user's home directory: HOME, else the password database's; the root when neither gives an
// absolute path.
sys::Url homeDirectoryURL();

// GLIMAGENTS_CONFIG itself when set; else XDG_CONFIG_HOME (or ~/.config), the edition's
// directory name and "config.json".
sys::Url configurationFileURL(AppEdition edition);

// GLIMAGENTS_STATE_DIR itself when set; else XDG_STATE_HOME (or ~/.local/state) and the edition's
// directory name.
sys::Url stateDirectoryURL(AppEdition edition);

// Whether GLIMAGENTS_STATE_DIR chooses the state directory: a choice of this launch's, never the
// user's setting.
bool stateDirectoryFromEnvironment();

// The two locations for currentAppEdition(): what the loader, the settings and start-up use.
sys::Url defaultConfigurationFileURL();
sys::Url defaultStateDirectory();

// Whether the home directory made the default configuration file, or the default state directory:
// no variable chooses its root, or the one that does starts with "~" or "~/".
bool configurationFileFromHome();
bool stateDirectoryFromHome();

// homeFolderProblem()'s sentence when `folder` holds the default configuration file and an unknown
// home directory made it, so that it lies under "/"; nullopt otherwise. What writes the
// configuration file or beside it refuses with it.
std::optional<std::string> configurationFolderWithoutHome(const std::string& folder);

}  // namespace glim
