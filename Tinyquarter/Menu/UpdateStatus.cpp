/*
 * Words the update state for the menu and the settings window, and explains why a launch cannot
 * update itself. menuItem and settingsText visit the same variant with one lambda for each case
 * and no catch-all, so a state added to the variant does not compile until both have a text for
 * it. currentUpdateLaunch classifies the process, and updateUnavailableReason turns that class
 * into a phrase.
 */
#include "Tinyquarter/Menu/UpdateStatus.hpp"

#include "GlimAdapters/WatchAssignment/Overloaded.hpp"
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"

#include <QDateTime>
#include <QLocale>

namespace glim::app {
namespace {

using adapters::Overloaded;

std::string localDateTime(Date date) {
    // Date gives seconds and Qt takes whole milliseconds, so the rest is cut off: 1.2345 seconds
    // becomes 1234.
    const auto moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixSeconds() * 1000.0));
    return QLocale().toString(moment, QLocale::ShortFormat).toStdString();
}

}  // namespace

// The entry is enabled when there is something to start: a check, an update or an install. It is
// disabled while work is under way, before the updater has started and when updates are
// unavailable.
UpdateStatus::MenuItem UpdateStatus::menuItem() const {
    const std::string check = "Check for Updates…";
    return std::visit(Overloaded{
                          [](const Unavailable&) {
                              return MenuItem{"Updates Unavailable", false};
                          },
                          [&](const UpToDate&) {
                              return MenuItem{check, true};
                          },
                          [](const Available& s) {
                              return MenuItem{"Update to " + s.version + "…", true};
                          },
                          [](const Downloading&) {
                              return MenuItem{"Downloading Update…", false};
                          },
                          [](const Extracting&) {
                              return MenuItem{"Preparing Update…", false};
                          },
                          [](const ReadyToInstall& s) {
                              return MenuItem{"Install Update " + s.version + "…", true};
                          },
                          [](const Installing&) {
                              return MenuItem{"Installing Update…", false};
                          },
                          [&](const Failed&) {
                              return MenuItem{check, true};
                          },
                          [&](const Starting&) {
                              // Keeps the title that Idle has and differs only in being disabled,
                              // so the wording stays the same when the state moves from one to the
                              // other.
                              return MenuItem{check, false};
                          },
                          [&](const Idle&) {
                              return MenuItem{check, true};
                          },
                          [](const Checking&) {
                              return MenuItem{"Checking for Updates…", false};
                          },
                      },
                      value);
}

std::string UpdateStatus::settingsText() const {
    return std::visit(
        Overloaded{
            [](const Unavailable& s) { return "Updates unavailable: " + s.reason + "."; },
            [](const UpToDate& s) { return "Up to date (checked " + localDateTime(s.checkedAt) + ")."; },
            [](const Available& s) { return "Version " + s.version + " is available."; },
            [](const Downloading& s) { return "Downloading version " + s.version + "…"; },
            [](const Extracting& s) { return "Preparing version " + s.version + "…"; },
            [](const ReadyToInstall& s) { return "Version " + s.version + " is ready to install."; },
            [](const Installing& s) { return "Installing version " + s.version + "…"; },
            [](const Failed& s) { return s.message; },
            [](const Starting&) {
                // std::visit needs one return type from all the lambdas. The joined texts are
                // std::string already; a bare literal would be a const char*, so it is wrapped.
                return std::string("The updater starts once Glimagents has finished starting.");
            },
            [](const Idle&) { return std::string("Checks for updates automatically once a day."); },
            [](const Checking&) { return std::string("Checking for updates…"); },
        },
        value);
}

// The phrases start in lower case and have no full stop, to fit the `reason` of Unavailable:
// settingsText would show "Updates unavailable: this is a development build, not an installed
// app."
std::string updateUnavailableReason(UpdateLaunch launch) {
    switch (launch) {
        case UpdateLaunch::localEdition:
            return "rebuild Glimagents Local from its source tree";
        case UpdateLaunch::developmentBuild:
            return "this is a development build, not an installed app";
        // Leaves the switch for the text below, which also covers a value outside the enum.
        case UpdateLaunch::installedBuild:
            break;
    }
    return "update this build through the package it came from, or build and install a newer release";
}

UpdateLaunch currentUpdateLaunch() {
    // The edition is tested first, so the local edition is reported as such even when it runs from
    // an installed bundle.
    if (currentAppEdition() == AppEdition::local) return UpdateLaunch::localEdition;
    const auto launch = hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application);
    if (launch.launchKind == hooks::RelayExecutable::LaunchKind::installedBundle)
        return UpdateLaunch::installedBuild;
    // Every launch kind other than an installed bundle counts as a development build.
    return UpdateLaunch::developmentBuild;
}

}  // namespace glim::app
