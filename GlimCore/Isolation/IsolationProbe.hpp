#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "GlimCore/Isolation/IsolationProbeServer.hpp"
#include "GlimCore/Isolation/IsolationPurpose.hpp"
#include "GlimSystem/Crypto/Sha256.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim {

// Proves that a harness executable runs as a plain model client before Explain or Watch relies on
// it: the adapter's invocation runs the harness against a fake model server whose first answer asks
// for a tool, and the check confirms the traffic was exactly what a tool-free run makes and the tool
// never ran. A passed check is remembered for the life of the process under a key of the
// executable's location, content, version text and purpose.
class IsolationProbe {
public:
    // What a passed check is remembered by.
    struct Key {
        std::string invocationPath;  // as the caller gave it, standardised, links kept
        std::string path;            // every link resolved
        sys::Sha256Digest digest{};  // of the whole file at `path`
        std::string version;
        IsolationPurpose purpose = IsolationPurpose::explain;

        bool operator==(const Key&) const = default;
        auto operator<=>(const Key&) const = default;
    };

    // Runs the harness against the server, with its home and temporary files inside `directory`,
    // judges each run, and calls server.verifyTraffic with the count (at least one) it expects. It
    // runs on the caller's thread and must end promptly when `stop` fires (the caller's cancellation
    // or the time limit), ending any child it started.
    using Invocation =
        std::function<void(IsolationProbeServer& server, const std::string& directory, std::stop_token stop)>;

    static constexpr std::chrono::seconds timeLimit{15};

    // Nothing for a file that is not an ELF executable: a "#!" launcher, for one, is checked on every
    // call. Hashes the file in 1 MiB reads. Throws SystemError when the file cannot be resolved,
    // opened or read, CancellationError when `stop` fires between reads.
    static std::optional<Key> makeKey(const std::string& executable, const std::string& version,
                                      IsolationPurpose purpose, std::stop_token stop = {});

    // Returns when the executable is proved tool-free, now or earlier in this process. Throws the
    // key's failures and a failure to make the private directory unchanged, AdapterError when the
    // server cannot start, CancellationError when `stop` fired, and otherwise ScriptExplainError
    // "Could not verify tool-free <Purpose> with <name> <version>. <why>". The check's directory and
    // server are gone when it returns, whichever way.
    static void check(const std::string& executable, const std::string& version, IsolationPurpose purpose,
                      const Invocation& invocation, std::stop_token stop = {},
                      const Clock& clock = *Clock::system());
};

}  // namespace glim
