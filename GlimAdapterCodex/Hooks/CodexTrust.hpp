#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "GlimHookTransport/Setup/HookTrust.hpp"

// Whether Codex trusts the installed relay hooks. Codex runs a hook only while config.toml holds a
// trust entry, "[hooks.state.\"<hooks.json path>:<event key>:<group>:<handler>\"]", whose
// "trusted_hash" matches the handler and which is not disabled.
namespace glim::codex::CodexTrust {

struct Record {
    std::optional<std::string> hash{};
    std::optional<bool> enabled{};

    bool operator==(const Record&) const = default;
};

// The trust entries of config.toml by key. A small reader of just those tables: any other header
// ends an entry, so Codex's own bare "[hooks.state]" line and unrelated tables change nothing.
std::map<std::string, Record> trustRecords(std::string_view configuration);
// The quoted text after a line's first "=", quotes removed; none when not quoted.
std::optional<std::string> quotedValue(std::string_view line);
// The key Codex gives an event's handlers, such as "permission_request"; none for other events.
std::optional<std::string> eventKey(std::string_view event);

// Reads both files; never fails.
hooks::HookTrustState hookTrust(const std::string& hooksPath, const std::string& configurationPath);
// Where to review and trust the hooks; `relay` names the relay the hook commands run.
hooks::HookTrustGuide trustGuide(const std::string& relay);

inline constexpr std::string_view reviewSentence =
    "After setup, review the Glimagents hooks in Codex before they can run.";

}  // namespace glim::codex::CodexTrust
