#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "GlimHookTransport/Decision/HookDialectNamed.hpp"
#include "GlimHookTransport/Relay/HookRelay.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Files/FileCalls.hpp"

namespace glim::testing {

// Hands `payload` to the relay as a harness runs it for a hook: on its standard input, the reply
// thrown away, against `spool` and `socket` in the named harness's dialect.
inline void relayHook(const std::string& spool, const std::optional<std::string>& socket,
                      const std::string& payload, const std::string& dialect) {
    sys::FileDescriptor input(::memfd_create("relay-input", MFD_CLOEXEC));
    if (::write(input.get(), payload.data(), payload.size()) != static_cast<ssize_t>(payload.size()) ||
        ::lseek(input.get(), 0, SEEK_SET) != 0)
        throw std::runtime_error("relay input");
    const sys::FileDescriptor output = sys::open("/dev/null", O_WRONLY | O_CLOEXEC);
    hooks::ReplyOutput reply{.fd = output.get()};
    hooks::HookRelay::run(spool, socket, input.get(), reply, hooks::hookDialectNamed(dialect),
                          hooks::RelayProcess{});
}

}  // namespace glim::testing
