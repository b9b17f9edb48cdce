#pragma once

#include <nlohmann/json.hpp>

#include "GlimSystem/Url/Url.hpp"

namespace glim::hooks::StatusLineRelay {

// The "statusLine" object that runs the relay's statusline-relay on every status update and hands
// the input on to the user's own command, carried as Base64 so that no quoting can break it. A
// command that already is such a wrapper is unwrapped first, so wrapping again keeps the user's
// command once. The settings file's other statusLine keys are kept. Never throws: a file that
// cannot be read or parsed counts as having no status line.
nlohmann::ordered_json wrap(const sys::Url& relay, const sys::Url& spool, const sys::Url& settings);

}  // namespace glim::hooks::StatusLineRelay
