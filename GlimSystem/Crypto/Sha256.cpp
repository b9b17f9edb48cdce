/*
 * Computes SHA-256 through OpenSSL's EVP interface, in one call for a buffer or piece by piece
 * through a hasher. A hasher is ready once constructed, takes its input in order and starts afresh
 * after finish(). Files are streamed through one; a failed open or read throws SystemError, while
 * a failed digest call throws a plain Error.
 */
#include "GlimSystem/Crypto/Sha256.hpp"

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <openssl/evp.h>

namespace glim::sys {
namespace {

constexpr std::size_t fileChunkSize = 64 * 1024;

// EVP calls only fail on allocation or a broken library; neither is the caller's doing.
[[noreturn]] void throwDigestFailure(std::string_view call) {
    throw Error(std::string("SHA-256 could not be computed: ") + std::string(call) + " failed");
}

// Fetched once: handing OpenSSL the legacy EVP_sha256() makes every initialisation look the
// algorithm up again, which costs more than hashing a short text. Kept for the process's life.
const EVP_MD* sha256Algorithm() {
    // Initialised once even if threads race here. A null from a failed fetch is kept too, so later
    // calls throw again without retrying.
    static const EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!algorithm) throwDigestFailure("EVP_MD_fetch");
    return algorithm;
}

}  // namespace

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_) throwDigestFailure("EVP_MD_CTX_new");
    if (EVP_DigestInit_ex(context_.get(), sha256Algorithm(), nullptr) != 1)
        throwDigestFailure("EVP_DigestInit_ex");
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1)
        throwDigestFailure("EVP_DigestUpdate");
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size()) {
        throwDigestFailure("EVP_DigestFinal_ex");
    }
    // A finalised context takes no more input until it is initialised again; this makes the object
    // ready for the next message.
    if (EVP_DigestInit_ex(context_.get(), sha256Algorithm(), nullptr) != 1)
        throwDigestFailure("EVP_DigestInit_ex");
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256Algorithm(), nullptr) != 1 ||
        length != digest.size())
        throwDigestFailure("EVP_Digest");
    return digest;
}

Sha256Digest sha256File(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.isOpen()) throwErrno("open", path);
    Sha256 hasher;
    // Memory use stays at one chunk whatever the file's size.
    std::vector<char> chunk(fileChunkSize);
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0) {
            // A signal arrived before any data was read, so nothing is lost by trying again.
            if (errno == EINTR) continue;
            throwErrno("read", path);
        }
        if (n == 0) break;
        // A read may return less than a full chunk, so only the first n bytes are hashed; the rest
        // is left from earlier reads.
        hasher.update(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
    return hasher.finish();
}

}  // namespace glim::sys
