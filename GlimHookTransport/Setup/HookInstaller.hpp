#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimHookTransport/Setup/BackupName.hpp"
#include "GlimHookTransport/Setup/GeneratedIntegrationStatus.hpp"
#include "GlimHookTransport/Setup/HookConfigLayout.hpp"
#include "GlimHookTransport/Setup/InstalledFile.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::hooks {

// How a harness spells one hook handler.
enum class HookEntryStyle {
    shellCommand,    // {"type": "command", "command": one shell line, "timeout": seconds}
    argumentVector,  // {"type": "process", "command": program, "args": [...], "timeoutMs": milliseconds}
};

// Whether the harness goes on without waiting for the relay on observed events.
enum class ObservedEntries { synchronous, asynchronous };
// Whether observed (non-waiting) events also name the decision socket; harnesses whose observed
// hooks only append to the spool leave it out.
enum class ObservedSocket { named, omitted };

// Writes, checks and reads the relay's hook entries in a harness's settings JSON file. The file
// belongs to the harness and may hold the user's API keys and other tools' hooks: everything but
// the relay's own hook groups and the additions' own keys is kept as it was; the file keeps its
// permission bits (a new one is 0600); a symbolic link is read and written through and stays a link.
namespace HookInstaller {

// The settings file, or one object in it, is not a JSON object; nothing was written.
class InvalidSettings : public Error {
public:
    // `field` is "the file" for the whole file, else the dotted key path of the offending value.
    InvalidSettings(std::string path, std::string field);

    const std::string& path() const { return path_; }
    const std::string& field() const { return field_; }

private:
    std::string path_;
    std::string field_;
};

// The settings file is there but could not be opened or read whole (too large); nothing was
// written. Says what went wrong in the reader's own words.
class UnreadableSettings : public Error {
public:
    UnreadableSettings(std::string path, const std::string& cause) : Error(cause), path_(std::move(path)) {}

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Flag {
    std::string text{};
    bool operator==(const Flag&) const = default;
};
struct Path {
    sys::Url url{};
    bool operator==(const Path&) const = default;
};
// One argument of the relay after "hook-relay"; a path is written as the URL's path.
using RelayToken = std::variant<Flag, Path>;

// Settings files are a few kilobytes; a larger one is refused rather than read whole.
inline constexpr std::size_t maxSettingsBytes = 16 * 1024 * 1024;

// A file URL's path as it is written into a relay argument (percent escapes decoded).
std::string argumentPath(const sys::Url& url);

// `text` in single quotes, each embedded quote written as '\'': one word to a POSIX shell.
std::string shellQuoted(std::string_view text);

// The settings additions that route a harness's hooks through `relay`: one matcher group per event
// at the layout's events path, each running "hook-relay --spool <spool> --socket <socket>".
// Observed events time out after 5 s when asynchronous, else 3 s; the permission event after 600 s
// and the Stop event after 10 s, both synchronous. With a master switch, true is set at its path.
nlohmann::ordered_json hookEntries(const sys::Url& relay, const sys::Url& spool, const sys::Url& socket,
                                   const std::vector<std::string>& observedEvents,
                                   const std::optional<std::string>& permissionEvent,
                                   const std::optional<std::string>& stopEvent, ObservedEntries observed,
                                   HookEntryStyle style, const HookConfigLayout& layout,
                                   ObservedSocket observedSocket = ObservedSocket::named);

// Merges `additions` into the settings file. In each added event the groups that run a relay (any
// relay, so a moved one is replaced too) are taken out, every other group stays in its place, and
// the added groups are appended; a group that holds a relay handler beside someone else's keeps
// theirs. Other events and keys stay; the master switch is set; every other top-level key of the
// additions replaces the file's. When that leaves the file's bytes as they were, nothing is written
// and no backup made; otherwise an existing file is backed up first, beside it (beside the link for
// a symbolic link) as "<name without extension>.backup-<seconds>.json", "-2", "-3", … when taken,
// with the file's permission bits. Throws InvalidSettings when the file or an object on the events
// path (or above the master switch) is not a JSON object, and the file system's errors; nothing is
// written when a check fails, and a failed write leaves the previous file in place. The work is
// linear in the file's size beside its parse and the sorted write.
InstalledFile install(const nlohmann::ordered_json& additions, const sys::Url& settings,
                      const HookConfigLayout& layout, Date now);
// The name install gives the backup of the settings file `fileName` at `now`.
BackupName backupName(const std::string& fileName, Date now);
// As above at the system clock's time.
InstalledFile install(const nlohmann::ordered_json& additions, const sys::Url& settings,
                      const HookConfigLayout& layout);

// The sentence install would stop at the settings file with (InvalidSettings, or UnreadableSettings
// for a file that is there and cannot be read, a named pipe among them); none when it could merge
// into it or nothing is there.
std::optional<std::string> refusal(const sys::Url& settings, const HookConfigLayout& layout);
// What to do about a settings file at `path` that install refuses: it stays as it is, and the fix of
// `harness` is what to run once it can be read (an install would refuse it again).
std::string refusedSettingsAdvice(std::string_view path, std::string_view harness);

// missing without a file, or when the expected events are absent and no relay entry is installed;
// current when, in every expected event, the groups that run a relay are JSON-equal to the expected
// groups (the event's other groups do not count), the master switch is on and every other expected
// top-level key is there and JSON-equal; outdated otherwise, including a file that cannot be read or
// parsed. Never throws.
GeneratedIntegrationStatus status(const nlohmann::ordered_json& expected, const sys::Url& settings,
                                  const HookConfigLayout& layout);

// The relay path named by the first relay entry of `events` (events in sorted order, their groups
// and entries in order): a shell command's text before " hook-relay", unquoted, or the program of a
// "process" entry whose first argument is "hook-relay". None when no entry names a relay.
std::optional<std::string> relayPath(const nlohmann::ordered_json& events);

// relayPath of the events at `eventsPath` in the settings file; none on any failure.
std::optional<std::string> installedRelay(const sys::Url& settings,
                                          const std::vector<std::string>& eventsPath);

}  // namespace HookInstaller

}  // namespace glim::hooks
