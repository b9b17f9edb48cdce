/*
 * Finds crash reports in a folder that belong to this program, strips them of identifying data and
 * returns the newest ones. Each new candidate passes checks of name, size, encoding, structure,
 * program path and time before it is scrubbed and redacted. A state file lists the names already
 * dealt with, and it is saved before anything is returned. So a report is given out at most once
 * while that file lasts, and a state that cannot be read or saved gives no reports.
 */
#include "GlimReporting/Crashes/CrashReportScanner.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "GlimCore/Reporting/ReportingFiles.hpp"
#include "GlimReporting/Redaction/ReportingRedaction.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Text/CaseMapping.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::reporting {
namespace {

// Compared with keys already in lower case, so entries here and in the fragments below must be
// lower case too.
constexpr std::array<std::string_view, 7> privateKeys{
    "incident",  "incident_id", "crashreporterkey", "deviceidentifierforvendor", "storeinfo",
    "trialinfo", "userid"};
constexpr std::array<std::string_view, 6> privateKeyFragments{"uuid",      "serial",       "hostname",
                                                              "host_name", "computername", "localhostname"};

bool isPrivateKey(const std::string& key, std::string_view path) {
    // These identifiers are kept although the fragment "uuid" would remove them. They are matched
    // with their exact case and only at these paths; a "uuid" anywhere else is dropped.
    if ((path == "header" && key == "slice_uuid") || (path == "usedImages[]" && key == "uuid") ||
        (path == "sharedCache" && key == "uuid"))
        return false;
    const std::string lower = sys::lowercased(key);
    if (std::ranges::find(privateKeys, lower) != privateKeys.end()) return true;
    return std::ranges::any_of(privateKeyFragments, [&](std::string_view fragment) {
        return lower.find(fragment) != std::string::npos;
    });
}

// Copies a value without its private keys. The path is only the nearest key, plus "[]" for each
// array passed through: the body starts at "", its image list is "usedImages", and each image in
// it is "usedImages[]", where "uuid" is kept. An object nested inside an image takes its own key
// as path, so a "uuid" there goes.
nlohmann::json scrub(const nlohmann::json& value, const std::string& path) {
    if (value.is_object()) {
        nlohmann::json cleaned = nlohmann::json::object();
        // The key is tested before its value is visited, so a private key takes everything below
        // it along.
        for (const auto& [key, element] : value.items())
            if (!isPrivateKey(key, path)) cleaned[key] = scrub(element, key);
        return cleaned;
    }
    if (value.is_array()) {
        nlohmann::json cleaned = nlohmann::json::array();
        for (const auto& element : value) cleaned.push_back(scrub(element, path + "[]"));
        return cleaned;
    }
    return value;
}

// A report is two JSON objects: the header on the first line and the body in all that follows.
// Text without a line feed, or with either part not an object, gives nullopt.
std::optional<std::pair<nlohmann::json, nlohmann::json>> splitReport(const std::string& text) {
    const std::size_t lineFeed = text.find('\n');
    if (lineFeed == std::string::npos) return std::nullopt;
    std::optional<nlohmann::json> header = json::objectFrom(std::string_view(text).substr(0, lineFeed));
    if (!header) return std::nullopt;
    std::optional<nlohmann::json> body = json::objectFrom(std::string_view(text).substr(lineFeed + 1));
    if (!body) return std::nullopt;
    return std::pair{std::move(*header), std::move(*body)};
}

std::optional<std::string> textAt(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// An empty set means nothing has been handled yet; nullopt means it is not known. They must stay
// apart, as treating an unreadable state as empty would hand out old reports again.
std::optional<std::set<std::string>> readHandled(const std::string& statePath) {
    if (!sys::statIfAny(statePath)) {
        // errno has to be read straight after the failed call, before anything else can change it.
        if (errno == ENOENT) return std::set<std::string>{};
        return std::nullopt;
    }
    try {
        const auto state = json::parseJson(sys::readFile(statePath, 16 << 20));
        const auto names = json::required<std::vector<std::string>>(state, "handled");
        return std::set<std::string>(names.begin(), names.end());
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool saveHandled(const std::string& statePath, const std::set<std::string>& handled) {
    try {
        ReportingFiles::prepareDirectory(std::filesystem::path(statePath).parent_path().string(),
                                         ReportingFiles::Permissions::keep);
        ReportingFiles::write(json::writeJson(nlohmann::json{{"handled", handled}}), statePath);
        return true;
    } catch (const Error&) {
        return false;
    }
}

const json::JsonStyle headerStyle{.keyOrder = json::KeyOrder::sorted, .slashes = json::Slashes::plain};
const json::JsonStyle bodyStyle{
    .keyOrder = json::KeyOrder::sorted, .layout = json::Layout::pretty, .slashes = json::Slashes::plain};

}  // namespace

bool CrashReportScanner::isCandidateName(std::string_view name) {
    static const auto pattern = sys::Regex::compile(
        R"(^(Glimagents|glim)-\d{4}-\d{2}-\d{2}-\d{6}(?:[-.]\d+)?\.ips$)", {.timeLimit = 0});
    return pattern.matchesWhole(name).outcome == sys::RegexOutcome::matched;
}

std::optional<Date> CrashReportScanner::parseCrashTime(std::string_view text) {
    static const auto pattern = sys::Regex::compile(
        R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})(\.\d+)? ([+-])(\d{2})(\d{2})$)",
        {.timeLimit = 0});
    const auto result = pattern.matchesWhole(text);
    if (result.outcome != sys::RegexOutcome::matched) return std::nullopt;
    // Used only after a match, and only for groups the pattern requires, so the text is always a
    // short run of digits.
    const auto number = [&](std::size_t group) { return std::stoi(*result.match->group(group)); };
    using namespace std::chrono;
    const year_month_day day{year{number(1)}, month{static_cast<unsigned>(number(2))},
                             std::chrono::day{static_cast<unsigned>(number(3))}};
    // Rejects days that do not exist, such as 30 February. Second 60 is let through for leap
    // seconds and counts as the start of the next minute.
    if (!day.ok() || number(4) > 23 || number(5) > 59 || number(6) > 60 || number(10) > 59)
        return std::nullopt;
    const int offsetMinutes = (number(9) * 60 + number(10)) * (*result.match->group(8) == "-" ? -1 : 1);
    // The offset is subtracted to reach UTC. "1970-01-02 01:00:00.50 +0100" gives 86400 + 3600 -
    // 3600, and the fraction makes it 86400.5.
    double seconds = static_cast<double>(sys_days{day}.time_since_epoch().count()) * 86'400 +
                     number(4) * 3600 + number(5) * 60 + number(6) - offsetMinutes * 60;
    if (const auto fraction = result.match->group(7)) seconds += std::stod("0" + *fraction);
    return Date::fromUnixSeconds(seconds);
}

std::vector<CrashReportScanner::Report> CrashReportScanner::reports(Date since, std::string_view home) const {
    std::vector<std::string> listing;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    // A folder that cannot be opened ends the scan before the state file is touched.
    if (error) return {};
    for (const auto& entry : entries) listing.push_back(entry.path().filename().string());
    auto handled = readHandled(statePath);
    if (!handled) return {};

    std::vector<Report> found;
    for (const std::string& name : listing) {
        if (handled->contains(name) || !isCandidateName(name)) continue;
        // The name pattern allows just two prefixes, so whatever is not the app is the helper.
        const auto process = name.starts_with("Glimagents-") ? ReportingUploader::Process::app
                                                             : ReportingUploader::Process::helper;
        // Marked before the checks below, so a file they refuse is not read again on every later
        // scan.
        handled->insert(name);
        const std::string path = directory + "/" + name;
        const std::optional<sys::PathInfo> info = sys::statIfAny(path);
        if (!info || info->type != sys::FileType::regular || info->size == 0 || info->size > maxFileBytes)
            continue;
        std::string text;
        try {
            text = sys::readFile(path, maxFileBytes);
        } catch (const Error&) {
            continue;
        }
        if (!sys::isValidUtf8(text)) continue;
        const auto parts = splitReport(text);
        if (!parts) continue;
        const auto& [header, body] = *parts;
        // A missing key gives nullopt, which differs from any text, so such a report is skipped.
        // The identifier and path checks below work the same way.
        if (textAt(header, "bug_type") != "309") continue;
        const auto procPath = textAt(body, "procPath");
        if (!procPath) continue;
        // Tidies the path as text only, without looking at the disk: "/a/./b/../c" becomes "/a/c".
        // The configured paths are compared as they are, so they must already have this form.
        const std::string standardised = std::filesystem::path(*procPath).lexically_normal().string();
        if (process == ReportingUploader::Process::helper) {
            if (helperPath != standardised) continue;
        } else if (textAt(header, "bundleID") != appIdentifier || appExecutablePath != standardised) {
            continue;
        }
        std::optional<Date> crashedAt;
        if (const auto capture = textAt(body, "captureTime")) crashedAt = parseCrashTime(*capture);
        // The header's time is used when the body has none or has one that does not parse.
        if (!crashedAt)
            if (const auto stamp = textAt(header, "timestamp")) crashedAt = parseCrashTime(*stamp);
        // Without a time there is no telling whether the crash came after consent, so the report
        // is dropped. A crash exactly at since is kept.
        if (!crashedAt || *crashedAt < since) continue;
        const nlohmann::json cleanHeader = scrub(header, "header");
        const nlohmann::json cleanBody = scrub(body, "");
        const auto redacted = ReportingRedaction::redact(
            json::writeJson(cleanHeader, headerStyle) + "\n" + json::writeJson(cleanBody, bodyStyle), home);
        // When redaction gives no result the whole report is left out; the unredacted text is
        // never returned.
        if (!redacted) continue;
        found.push_back({name, process, *crashedAt, *redacted});
        // Sorted and cut after each find, so at most one report beyond the limit is held at a
        // time. Reports with equal times keep their folder order.
        std::ranges::stable_sort(
            found, [](const Report& left, const Report& right) { return left.crashedAt > right.crashedAt; });
        if (found.size() > maxReports) found.resize(maxReports);
    }

    // Names whose files are gone are let go, so the state does not grow with reports deleted long
    // ago.
    std::set<std::string> kept;
    for (const std::string& name : listing)
        if (handled->contains(name)) kept.insert(name);
    // If the names cannot be saved nothing is returned, since the next scan would find the same
    // reports and give them out again.
    if (!saveHandled(statePath, kept)) return {};
    return found;
}

// Afterwards each file still in the folder counts as new, and only the since argument of the next
// scan holds older crashes back.
void CrashReportScanner::forget() const {
    sys::unlink(statePath);
}

}  // namespace glim::reporting
