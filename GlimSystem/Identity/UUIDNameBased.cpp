// Apart from UUID.cpp so that the static hook helper, which needs only random identifiers, links
// no digest library.
#include "GlimSystem/Identity/UUID.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <string>

namespace glim {

UUID UUID::nameBased(const UUID& space, std::string_view name) {
    std::string input(space.bytes.begin(), space.bytes.end());
    input.append(name);
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
    UUID id;
    std::copy_n(digest.begin(), id.bytes.size(), id.bytes.begin());
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x50);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

}  // namespace glim
