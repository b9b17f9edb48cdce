#pragma once

#include <string>
#include <string_view>

namespace glim {

// Standard Base64 (with padding, 44 characters) of the SHA-256 digest of the bytes. Tool calls
// carry it so that repeated calls and repeated failures can be recognised without keeping the text.
std::string fingerprint(std::string_view bytes);

}  // namespace glim
