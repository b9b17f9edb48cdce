#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace glim::sys {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256. finish() returns the digest and starts over, so one object can
// hash several inputs in turn.
class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void update(std::string_view bytes);
    Sha256Digest finish();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

Sha256Digest sha256(std::string_view bytes);

// Hashes the file's contents, read in fixed-size chunks so size does not matter.
// Throws SystemError when the file cannot be opened or read.
Sha256Digest sha256File(const std::string& path);

}  // namespace glim::sys
