/*
 * Builds the status line entry that puts the relay in front of the user's own command. wrap()
 * reads the present entry from the settings file, takes from it the command worth keeping, and
 * writes a new command line around that. The steps share no state, and nothing is written to disk:
 * the caller gets the object back. Wrapping and unwrapping must agree on the flag names and their
 * order, since an earlier wrapper is recognised by its words alone.
 */
#include "GlimHookTransport/Setup/StatusLineRelayWrap.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Crypto/Base64.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::hooks::StatusLineRelay {
namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> currentStatusLine(const sys::Url& settings) {
    try {
        const std::optional<std::string> path = sys::pathFromFileURL(settings.text());
        if (!path) return std::nullopt;
        // Numbers stay as written, so keys that are merely carried over come back unaltered.
        const Json document = json::parseOrderedJson(sys::readFile(*path, HookInstaller::maxSettingsBytes),
                                                     json::Numbers::asWritten);
        if (!document.is_object()) return std::nullopt;
        const auto found = document.find("statusLine");
        if (found == document.end() || !found->is_object()) return std::nullopt;
        return *found;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Splits on whitespace only and ignores quoting, so '/a b/relay' becomes two words. That does no
// harm here: the flags are searched for at any position, and the Base64 value contains no spaces.
std::vector<std::string> words(const std::string& command) {
    std::vector<std::string> words;
    std::size_t start = command.find_first_not_of(" \t\n\r\v\f");
    while (start != std::string::npos) {
        const std::size_t end = command.find_first_of(" \t\n\r\v\f", start);
        words.push_back(command.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : command.find_first_not_of(" \t\n\r\v\f", end);
    }
    return words;
}

// The user's command inside an earlier wrapper: the UTF-8 text of the Base64 after
// --passthrough-base64; none when there is none or it does not decode.
std::optional<std::string> unwrapped(const std::vector<std::string>& words) {
    const auto flag = std::find(words.begin(), words.end(), "--passthrough-base64");
    if (flag == words.end() || flag + 1 == words.end()) return std::nullopt;
    std::optional<std::string> command = sys::base64Decode(*(flag + 1));
    if (!command || command->empty() || !sys::isValidUtf8(*command)) return std::nullopt;
    return command;
}

bool isWrapper(const std::vector<std::string>& words) {
    // Written as index + 1 < size because size() - 1 would wrap round for an empty list.
    for (std::size_t index = 0; index + 1 < words.size(); ++index) {
        if (words[index] == "statusline-relay" && words[index + 1] == "--spool") return true;
    }
    return false;
}

std::optional<std::string> commandToKeep(const Json& statusLine) {
    const auto found = statusLine.find("command");
    if (found == statusLine.end() || !found->is_string()) return std::nullopt;
    std::string command = found->get<std::string>();
    if (command.empty()) return std::nullopt;
    const std::vector<std::string> split = words(command);
    // A wrapper that carries no readable command yields none, rather than itself, so wrappers
    // never nest. One ending in "--passthrough-base64 bHM=" yields "ls".
    if (isWrapper(split)) return unwrapped(split);
    return command;
}

}  // namespace

Json wrap(const sys::Url& relay, const sys::Url& spool, const sys::Url& settings) {
    Json statusLine = currentStatusLine(settings).value_or(Json::object());
    const std::optional<std::string> kept = commandToKeep(statusLine);

    std::string command = HookInstaller::shellQuoted(HookInstaller::argumentPath(relay)) +
                          " statusline-relay --spool " +
                          HookInstaller::shellQuoted(HookInstaller::argumentPath(spool));
    if (kept) command += " --passthrough-base64 " + sys::base64Encode(*kept);

    // Only these two keys are replaced; the others keep their values and places.
    statusLine["type"] = "command";
    statusLine["command"] = command;
    return statusLine;
}

}  // namespace glim::hooks::StatusLineRelay
