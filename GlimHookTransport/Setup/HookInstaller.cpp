#include "GlimHookTransport/Setup/HookInstaller.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include <fmt/format.h>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/BackupName.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::hooks {

namespace HookInstaller {
namespace {

using Json = nlohmann::ordered_json;

constexpr mode_t newSettingsMode = 0600;
constexpr std::string_view relaySubcommand = "hook-relay";

constexpr int observedAsynchronousTimeout = 5;
constexpr int observedTimeout = 3;
constexpr int permissionTimeout = 600;
constexpr int stopTimeout = 10;

std::string joinedPath(const std::vector<std::string>& path, std::size_t count) {
    std::string joined;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) joined += '.';
        joined += path[index];
    }
    return joined;
}

// The value at `path`, or null when a component is absent or not inside an object.
const Json* valueAt(const Json& document, const std::vector<std::string>& path) {
    const Json* current = &document;
    for (const std::string& key : path) {
        if (!current->is_object()) return nullptr;
        const auto found = current->find(key);
        if (found == current->end()) return nullptr;
        current = &*found;
    }
    return current;
}

// Stores `value` at `path`, creating objects on the way; a value on the way that is not an object
// is replaced, so callers check first where that would lose anything.
void store(Json& document, const std::vector<std::string>& path, Json value) {
    Json* current = &document;
    for (const std::string& key : path) {
        if (!current->is_object()) *current = Json::object();
        current = &(*current)[key];
    }
    *current = std::move(value);
}

// The master switch's path when it names one; an empty path would name the whole document.
const std::vector<std::string>* masterSwitchPath(const HookConfigLayout& layout) {
    if (!layout.masterSwitch || layout.masterSwitch->empty()) return nullptr;
    return &*layout.masterSwitch;
}

// Top-level keys that the events merge and the master switch own; the others are copied whole.
std::set<std::string> managedTopLevelKeys(const HookConfigLayout& layout) {
    std::set<std::string> keys(layout.eventsPath.begin(), layout.eventsPath.end());
    // Copying a nested switch's top-level object whole would drop the user's keys beside the switch.
    if (const auto* path = masterSwitchPath(layout)) keys.insert(path->front());
    return keys;
}

// Throws InvalidSettings for the first of the first `count` components of `path` that is present
// but not an object.
void requireObjectsAlong(const Json& document, const std::vector<std::string>& path, std::size_t count,
                         const std::string& file) {
    const Json* current = &document;
    for (std::size_t index = 0; index < count; ++index) {
        const auto found = current->find(path[index]);
        if (found == current->end()) return;
        if (!found->is_object()) throw InvalidSettings(file, joinedPath(path, index + 1));
        current = &*found;
    }
}

std::string serialized(const Json& value) {
    return json::writeJson(value, json::JsonStyle{.keyOrder = json::KeyOrder::sorted});
}

bool jsonEqual(const Json& left, const Json& right) {
    return serialized(left) == serialized(right);
}

std::string tokenText(const RelayToken& token, HookEntryStyle style) {
    if (const auto* flag = std::get_if<Flag>(&token)) return flag->text;
    const std::string path = argumentPath(std::get<Path>(token).url);
    return style == HookEntryStyle::shellCommand ? shellQuoted(path) : path;
}

Json entry(const std::string& relay, const std::vector<RelayToken>& tokens, HookEntryStyle style, int timeout,
           bool asynchronous) {
    Json handler = Json::object();
    if (style == HookEntryStyle::shellCommand) {
        std::string command = shellQuoted(relay) + " " + std::string(relaySubcommand);
        for (const RelayToken& token : tokens) command += " " + tokenText(token, style);
        handler["type"] = "command";
        handler["command"] = command;
        handler["timeout"] = timeout;
    } else {
        Json arguments = Json::array({std::string(relaySubcommand)});
        for (const RelayToken& token : tokens) arguments.push_back(tokenText(token, style));
        handler["type"] = "process";
        handler["command"] = relay;
        handler["args"] = std::move(arguments);
        handler["timeoutMs"] = timeout * 1000;
    }
    if (asynchronous) handler["async"] = true;
    return Json::array({Json{{"hooks", Json::array({std::move(handler)})}}});
}

// What lies before " hook-relay" in a shell command, without the quotes the installer put round it.
std::optional<std::string> shellRelayPath(const std::string& command) {
    const std::size_t marker = command.find(" " + std::string(relaySubcommand));
    if (marker == std::string::npos) return std::nullopt;
    std::string path = command.substr(0, marker);
    if (path.size() >= 2 && path.front() == '\'' && path.back() == '\'') {
        const std::string quoted = path.substr(1, path.size() - 2);
        path.clear();
        for (std::size_t index = 0; index < quoted.size();) {
            if (quoted.compare(index, 4, "'\\''") == 0) {
                path += '\'';
                index += 4;
            } else {
                path += quoted[index++];
            }
        }
    } else if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
        path = path.substr(1, path.size() - 2);
    }
    if (path.empty()) return std::nullopt;
    return path;
}

std::optional<std::string> entryRelayPath(const Json& handler) {
    if (!handler.is_object()) return std::nullopt;
    const auto command = handler.find("command");
    if (command == handler.end() || !command->is_string()) return std::nullopt;
    if (auto path = shellRelayPath(command->get<std::string>())) return path;
    const auto type = handler.find("type");
    const auto arguments = handler.find("args");
    if (type == handler.end() || *type != "process" || arguments == handler.end() || !arguments->is_array() ||
        arguments->empty() || !arguments->front().is_string() ||
        arguments->front().get<std::string>() != relaySubcommand) {
        return std::nullopt;
    }
    std::string program = command->get<std::string>();
    if (program.empty()) return std::nullopt;
    return program;
}

// The handlers of a matcher group; null for a group of another shape.
const Json* handlersOf(const Json& group) {
    if (!group.is_object()) return nullptr;
    const auto handlers = group.find("hooks");
    if (handlers == group.end() || !handlers->is_array()) return nullptr;
    return &*handlers;
}

// Whether a group runs a relay, this launch's or an earlier one's.
bool runsRelay(const Json& group) {
    const Json* handlers = handlersOf(group);
    return handlers && std::any_of(handlers->begin(), handlers->end(),
                                   [](const Json& handler) { return entryRelayPath(handler).has_value(); });
}

// The groups of one event that run a relay, in order: the part of the event that is ours.
Json relayGroups(const Json& groups) {
    Json ours = Json::array();
    if (!groups.is_array()) return ours;
    for (const Json& group : groups) {
        if (runsRelay(group)) ours.push_back(group);
    }
    return ours;
}

// One event's groups with ours left out and `added` appended. The user's and other tools' groups
// keep their places; a group that shares our handler with someone else's keeps theirs.
Json mergedGroups(const Json* installed, const Json& added) {
    Json merged = Json::array();
    if (installed && installed->is_array()) {
        for (const Json& group : *installed) {
            if (!runsRelay(group)) {
                merged.push_back(group);
                continue;
            }
            Json others = Json::array();
            for (const Json& handler : *handlersOf(group)) {
                if (!entryRelayPath(handler)) others.push_back(handler);
            }
            if (others.empty()) continue;
            Json kept = group;
            kept["hooks"] = std::move(others);
            merged.push_back(std::move(kept));
        }
    }
    if (added.is_array()) {
        for (const Json& group : added) merged.push_back(group);
    }
    return merged;
}

struct SettingsFile {
    // As the caller named it: a symbolic link stays the place of the backups.
    std::string path;
    std::string directory;
    std::string fileName;
};

std::optional<SettingsFile> settingsFile(const sys::Url& settings) {
    const std::optional<std::string> path = sys::pathFromFileURL(settings.text());
    if (!path) return std::nullopt;
    const std::string standard = sys::standardizePath(*path);
    if (standard == "/") return std::nullopt;
    return SettingsFile{standard, sys::parentDirectory(standard), standard.substr(standard.rfind('/') + 1)};
}

// The file's bytes through any link; none when nothing is there (a dangling link holds nothing).
// Throws UnreadableSettings for a file that is there and cannot be read whole.
std::optional<std::string> readSettings(const std::string& path) {
    try {
        return sys::readFile(path, maxSettingsBytes);
    } catch (const sys::SystemError& error) {
        if (error.code() == ENOENT || error.code() == ENOTDIR) return std::nullopt;
        throw UnreadableSettings(path, error.what());
    } catch (const sys::FileTooLargeError& error) {
        throw UnreadableSettings(path, error.what());
    }
}

// The settings text as a document install can merge into; throws InvalidSettings when it is not.
Json mergeableDocument(const std::string& text, const std::string& path, const HookConfigLayout& layout) {
    Json document;
    try {
        document = json::parseOrderedJson(text, json::Numbers::asWritten);
    } catch (const std::exception&) {
        throw InvalidSettings(path, "the file");
    }
    if (!document.is_object()) throw InvalidSettings(path, "the file");
    requireObjectsAlong(document, layout.eventsPath, layout.eventsPath.size(), path);
    if (const auto* switchPath = masterSwitchPath(layout))
        requireObjectsAlong(document, *switchPath, switchPath->size() - 1, path);
    return document;
}

// The permission bits of what the path leads to; never more than the file had.
mode_t permissionsOf(const std::string& path) {
    const std::optional<sys::PathInfo> info = sys::statIfAny(path);
    if (!info) sys::throwErrno("stat", path);
    return info->permissions & 0777;
}

// "settings.json" backs up as "settings.backup-<s>.json"; a leading dot starts a hidden name.
std::string stemOf(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

BackupName backupName(const std::string& fileName, Date now) {
    return BackupName{stemOf(fileName), ".json", BackupName::secondsOf(now)};
}

InvalidSettings::InvalidSettings(std::string path, std::string field)
    : Error(fmt::format("Left {} unchanged. Check that {} is a valid JSON object, then retry setup.", path,
                        field)),
      path_(std::move(path)),
      field_(std::move(field)) {}

std::string argumentPath(const sys::Url& url) {
    return filePath(url);
}

std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char character : text) {
        if (character == '\'') {
            quoted += "'\\''";
        } else {
            quoted += character;
        }
    }
    quoted += '\'';
    return quoted;
}

Json hookEntries(const sys::Url& relay, const sys::Url& spool, const sys::Url& socket,
                 const std::vector<std::string>& observedEvents,
                 const std::optional<std::string>& permissionEvent,
                 const std::optional<std::string>& stopEvent, ObservedEntries observed, HookEntryStyle style,
                 const HookConfigLayout& layout, ObservedSocket observedSocket) {
    const std::string relayPath = argumentPath(relay);
    const std::vector<RelayToken> tokens = {Flag{"--spool"}, Path{spool}, Flag{"--socket"}, Path{socket}};
    const std::vector<RelayToken> spoolOnly = {Flag{"--spool"}, Path{spool}};
    const std::vector<RelayToken>& observedTokens =
        observedSocket == ObservedSocket::named ? tokens : spoolOnly;
    const bool asynchronous = observed == ObservedEntries::asynchronous;

    Json events = Json::object();
    for (const std::string& event : observedEvents) {
        events[event] = entry(relayPath, observedTokens, style,
                              asynchronous ? observedAsynchronousTimeout : observedTimeout, asynchronous);
    }
    if (permissionEvent) events[*permissionEvent] = entry(relayPath, tokens, style, permissionTimeout, false);
    if (stopEvent) events[*stopEvent] = entry(relayPath, tokens, style, stopTimeout, false);

    Json additions = Json::object();
    store(additions, layout.eventsPath, std::move(events));
    if (const auto* path = masterSwitchPath(layout)) store(additions, *path, true);
    return additions;
}

InstalledFile install(const Json& additions, const sys::Url& settings, const HookConfigLayout& layout,
                      Date now) {
    const std::optional<SettingsFile> file = settingsFile(settings);
    if (!file)
        throw Error(
            fmt::format("Cannot write hook settings to {}: it is not a local file.", settings.text()));

    const std::optional<std::string> previous = readSettings(file->path);
    Json document = previous ? mergeableDocument(*previous, file->path, layout) : Json::object();

    Json events = Json::object();
    if (const Json* installed = valueAt(document, layout.eventsPath)) events = *installed;
    if (const Json* added = valueAt(additions, layout.eventsPath); added && added->is_object()) {
        for (const auto& [event, groups] : added->items()) {
            const auto found = events.find(event);
            if (found == events.end()) {
                events.emplace(event, mergedGroups(nullptr, groups));
            } else {
                *found = mergedGroups(&*found, groups);
            }
        }
    }
    store(document, layout.eventsPath, std::move(events));
    if (const auto* path = masterSwitchPath(layout)) store(document, *path, true);

    const std::set<std::string> managed = managedTopLevelKeys(layout);
    if (additions.is_object()) {
        for (const auto& [key, value] : additions.items()) {
            if (!managed.contains(key)) document[key] = value;
        }
    }

    const std::string text = json::writeJson(document, json::JsonStyle{.keyOrder = json::KeyOrder::sorted,
                                                                       .layout = json::Layout::pretty,
                                                                       .slashes = json::Slashes::plain}) +
                             "\n";
    // An install over the same install changes nothing, so it leaves the file and its backups alone.
    if (previous && *previous == text) return InstalledFile{std::nullopt, fileLocation(file->path)};

    mode_t mode = newSettingsMode;
    std::optional<sys::Url> backup;
    if (previous) {
        mode = permissionsOf(file->path);
        backup =
            fileLocation(writeBackupFile(file->directory, backupName(file->fileName, now), *previous, mode));
    }
    sys::createDirectories(file->directory, 0700);
    sys::writeFileAtomically(file->path, text,
                             sys::AtomicWriteOptions{.mode = mode, .followSymlink = sys::FollowSymlink::yes});
    return InstalledFile{backup, fileLocation(file->path)};
}

InstalledFile install(const Json& additions, const sys::Url& settings, const HookConfigLayout& layout) {
    return install(additions, settings, layout, Clock::system()->now());
}

std::optional<std::string> refusal(const sys::Url& settings, const HookConfigLayout& layout) {
    try {
        const std::optional<SettingsFile> file = settingsFile(settings);
        if (!file) return std::nullopt;
        const std::optional<std::string> text = readSettings(file->path);
        if (text) mergeableDocument(*text, file->path, layout);
        return std::nullopt;
    } catch (const InvalidSettings& invalid) {
        return std::string(invalid.what());
    } catch (const UnreadableSettings& unreadable) {
        return std::string(unreadable.what());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string refusedSettingsAdvice(std::string_view path, std::string_view harness) {
    return fmt::format(
        "{} cannot be read, so setup leaves it as it is; once it can, run `glim doctor --fix {}`", path,
        harness);
}

GeneratedIntegrationStatus status(const Json& expected, const sys::Url& settings,
                                  const HookConfigLayout& layout) {
    using Status = GeneratedIntegrationStatus;
    try {
        const std::optional<SettingsFile> file = settingsFile(settings);
        if (!file) return Status::outdated;
        const std::optional<std::string> text = readSettings(file->path);
        if (!text) return Status::missing;
        const Json document = json::parseOrderedJson(*text, json::Numbers::asWritten);
        if (!document.is_object() || !expected.is_object()) return Status::outdated;

        static const Json noEvents = Json::object();
        const Json* expectedEvents = valueAt(expected, layout.eventsPath);
        if (!expectedEvents || !expectedEvents->is_object()) expectedEvents = &noEvents;
        const Json* installedEvents = valueAt(document, layout.eventsPath);
        if (!installedEvents) installedEvents = &noEvents;
        if (!installedEvents->is_object()) return Status::outdated;
        for (const auto& [event, groups] : expectedEvents->items()) {
            const auto found = installedEvents->find(event);
            if (found == installedEvents->end() || !jsonEqual(relayGroups(*found), groups)) {
                return relayPath(*installedEvents) ? Status::outdated : Status::missing;
            }
        }

        if (const auto* path = masterSwitchPath(layout)) {
            const Json* value = valueAt(document, *path);
            if (!value || !value->is_boolean() || !value->get<bool>()) return Status::outdated;
        }

        const std::set<std::string> managed = managedTopLevelKeys(layout);
        for (const auto& [key, value] : expected.items()) {
            if (managed.contains(key)) continue;
            const auto found = document.find(key);
            if (found == document.end() || !jsonEqual(*found, value)) return Status::outdated;
        }
        return Status::current;
    } catch (const std::exception&) {
        return Status::outdated;
    }
}

std::optional<std::string> relayPath(const Json& events) {
    if (!events.is_object()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& [event, groups] : events.items()) names.push_back(event);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const Json& groups = events.at(name);
        if (!groups.is_array()) continue;
        for (const Json& group : groups) {
            if (!group.is_object()) continue;
            const auto handlers = group.find("hooks");
            if (handlers == group.end() || !handlers->is_array()) continue;
            for (const Json& handler : *handlers) {
                if (auto path = entryRelayPath(handler)) return path;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> installedRelay(const sys::Url& settings,
                                          const std::vector<std::string>& eventsPath) {
    try {
        const std::optional<SettingsFile> file = settingsFile(settings);
        if (!file) return std::nullopt;
        const std::optional<std::string> text = readSettings(file->path);
        if (!text) return std::nullopt;
        const Json document = json::parseOrderedJson(*text);
        const Json* events = valueAt(document, eventsPath);
        return events ? relayPath(*events) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace HookInstaller
}  // namespace glim::hooks
