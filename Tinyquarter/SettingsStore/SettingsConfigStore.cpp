/*
 * Gives the settings pages a configuration even when config.json cannot be read, and records the
 * reporting disclosure in it. The two paths treat failure differently: read() turns an exception
 * into defaults plus a reason that can be shown, while markReportingDisclosureShown() lets it
 * through so that defaults are never saved over an unreadable file.
 */
#include "Tinyquarter/SettingsStore/SettingsConfigStore.hpp"

#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimSystem/Log/Log.hpp"

#include <exception>
#include <string_view>

namespace glim::app {
namespace {

const sys::Log log("settings");

// The reason as the pages show it: the file's place under the home folder written with "~", as
// every row writes a path.
std::string shownReason(std::string reason, const sys::Url& url) {
    const std::optional<std::string> path = sys::pathFromFileURL(url.text());
    // An empty path must not reach the loop below: find matches an empty text at every position,
    // so the search would never end.
    if (!path || path->empty()) return reason;
    const std::string shown = abbreviateHome(*path);
    // The search resumes after the inserted text, so it moves forward even when the shortened form
    // equals the path. For example, "/home/u/a.json: bad, see /home/u/a.json" becomes "~/a.json:
    // bad, see ~/a.json".
    for (std::size_t at = reason.find(*path); at != std::string::npos;
         at = reason.find(*path, at + shown.size()))
        reason.replace(at, path->size(), shown);
    return reason;
}

}  // namespace

SettingsConfigStore::Reading SettingsConfigStore::read() const {
    try {
        return {ConfigurationLoader::load(url).configuration, std::nullopt};
    } catch (const std::exception& error) {
        log.warning("showing the default settings, {} could not be read: {}", url.text(), error.what());
        return {Configuration{}, shownReason(error.what(), url)};
    }
}

Configuration SettingsConfigStore::load() const {
    return read().configuration;
}

std::pair<Configuration, bool> SettingsConfigStore::markReportingDisclosureShown(Date now) const {
    const LoadedConfiguration loaded = ConfigurationLoader::load(url);
    Configuration marked = loaded.configuration;
    if (!marked.reportingDisclosureShown) {
        marked.reportingDisclosureShown = true;
        // The start time goes with the switch: on stamps this moment, off removes a time left from
        // earlier.
        if (marked.crashReportsEnabled)
            marked.crashReportsActiveSince = now.unixSeconds();
        else
            marked.crashReportsActiveSince.reset();
    }
    // If the disclosure was already marked, nothing differs, the file is left alone and the second
    // value is false.
    const bool changed = marked != loaded.configuration;
    if (changed) ConfigurationLoader::save(marked, url, loaded.document);
    return {marked, changed};
}

std::string unreadableConfigurationNote(const std::string& failure) {
    // The closing text brings its own period, so all trailing ones go: "bad value..." gives "bad
    // value. Changes cannot be saved".
    std::string_view reason = failure;
    while (reason.ends_with('.')) reason.remove_suffix(1);
    return "config.json could not be read: " + std::string(reason) +
           ". Changes cannot be saved until it is fixed.";
}

}  // namespace glim::app
