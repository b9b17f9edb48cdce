#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "GlimHookTransport/Relay/HookRelay.hpp"

namespace glim::hooks {

// The wrapper around a harness's status-line command: the status is spooled as a "StatusLine"
// event, then the user's own command (if any) runs on the same input and prints the line.
namespace StatusLineRelay {

// Never throws. Spool and parse problems are ignored, but for a status longer than a spool line,
// which is said on `error` and passed through unrecorded; internal runs spool nothing. The
// passthrough is standard Base64 of a UTF-8 command run by `/bin/sh -c` with the input on its
// standard input and `output` and `error` as its own; the result is its exit status (128 plus
// the signal when one ended it), 1 when it could not start, and 0 without a command or when the
// text does not decode. Callers ignore SIGPIPE, so a command that stops reading early cannot end
// the relay; the command itself gets the default disposition back.
std::int32_t run(const std::string& spoolPath, const std::optional<std::string>& passthroughBase64, int input,
                 int output, int error, const RelayProcess& process);

}  // namespace StatusLineRelay

}  // namespace glim::hooks
