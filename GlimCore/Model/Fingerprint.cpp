/*
 * Chains two system helpers: the 32 digest bytes become 43 Base64 characters and one "=".
 */
#include "GlimCore/Model/Fingerprint.hpp"

#include "GlimSystem/Crypto/Base64.hpp"
#include "GlimSystem/Crypto/Sha256.hpp"

namespace glim {

std::string fingerprint(std::string_view bytes) {
    return sys::base64Encode(sys::sha256(bytes));
}

}  // namespace glim
