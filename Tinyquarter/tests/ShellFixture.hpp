/*
 * Builds an AppDelegate in a throwaway home with recording doubles for its surfaces, alerts and
 * tray, so that a test can start the shell and read what it did. A test sets the flags on
 * `surfaces` and writes its files first, then calls started(), which has make() assemble the
 * environment, launches the shell and pumps events until it has started or asked to exit. The
 * doubles and timers belong to the fixture and the shell only points to them, so the delegate has
 * to go before they do. A second start in the same home is possible once the delegate was shut
 * down and reset.
 */
#pragma once

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "ShellDoubles.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace glim::app::testing {

// A launch in a temporary home: its own configuration, state and runtime folders.
class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        glim::testing::qtApplication();
        for (const char* folder : {"home", "config", "state", "runtime", "tmp"}) {
            std::filesystem::create_directories(directory.path(folder));
        }
        ::chmod(directory.path("runtime").c_str(), 0700);
        // Points the shell's folders into the temporary home and drops GLIMAGENTS_CONFIG, so the
        // settings of whoever runs the tests have no say.
        environment.set("HOME", directory.path("home"))
            .set("XDG_CONFIG_HOME", directory.path("config"))
            .set("XDG_STATE_HOME", directory.path("state"))
            .set("XDG_RUNTIME_DIR", directory.path("runtime"))
            .set("GLIMAGENTS_STATE_DIR", directory.path("state/glimagents"))
            .unset("GLIMAGENTS_CONFIG");
    }

    // Shuts the shell down while the members it points to still exist. The check lets a test that
    // has already reset its delegate pass through.
    ~ShellTest() override {
        if (delegate) delegate->shutdown();
        delegate.reset();
    }

    void writeConfiguration(const std::string& text) { directory.write("config/config.json", text); }

    // What a test may vary. The defaults give a shell with no strip, no tray and an empty adapter
    // registry.
    struct Launch {
        LaunchArguments arguments{};
        bool withStrip = false;
        bool withTray = false;
        // Leaves the registry unset, so the shell has to choose its own. Has no effect when
        // `registry` is given.
        bool catalogue = false;
        std::optional<std::string> reportingEndpoint{};
        // The sentence beside the reporting question; none is a build without a service.
        std::optional<std::string> reportingDisclosure{};
        std::optional<QDBusConnection> sleepBus{};
        // Replaces the empty registry the tests otherwise start.
        std::function<std::unique_ptr<AdapterRegistry>()> registry{};
        std::optional<std::string> resourceDirectory{};
    };

    // Builds the shell without launching it. Reset an earlier delegate first: the assignment below
    // destroys the old one only after the new one has been constructed.
    AppDelegate& make(const Launch& launch) {
        AppDelegate::Environment shell;
        shell.arguments = launch.arguments;
        shell.surfaces = surfaces.all(launch.withStrip);
        shell.clock = clock;
        shell.timers = &timers;
        shell.alerts = &alerts;
        shell.defaults = std::make_shared<desktop::UserDefaults>(directory.path("config/defaults.ini"));
        if (launch.withTray) {
            auto item = std::make_unique<RecordingStatusItem>(journal);
            // Remembers the item before its ownership moves to the shell, so the pointer must not
            // be used once the delegate is gone.
            statusItem = item.get();
            shell.statusItem = std::move(item);
        }
        shell.configurationURL = *sys::parseUrl(*sys::fileURL(directory.path("config/config.json")));
        shell.lockPlaces = AgentSession::Places{directory.path("runtime/agent-session.lock"),
                                                directory.path("runtime/own.instance"),
                                                directory.path("runtime/other.instance")};
        shell.resourceDirectory = launch.resourceDirectory;
        if (launch.registry) {
            shell.registry = launch.registry;
        } else if (!launch.catalogue) {
            shell.registry = [] {
                return adapters::AdapterCatalogue::registry(std::vector<adapters::AdapterCatalogue::Entry>{});
            };
        }
        shell.temporaryDirectory = directory.path("tmp");
        shell.reportingEndpoint = launch.reportingEndpoint;
        shell.reportingDisclosure = launch.reportingDisclosure;
        shell.sleepBus = launch.sleepBus;
        delegate = std::make_unique<AppDelegate>(std::move(shell));
        delegate->onExit = [this](int status) { exitStatus = status; };
        return *delegate;
    }

    // An exit ends the wait as well, so a launch that refuses to run returns at once instead of
    // timing out. A test that cares has to check which of the two happened.
    AppDelegate& started(const Launch& launch) {
        AppDelegate& shell = make(launch);
        shell.launch();
        EXPECT_TRUE(pumpUntil([&] { return shell.started() || exitStatus.has_value(); }));
        return shell;
    }

    // Sessions the store hears of as started `at`.
    static void startSessions(AgentStore& store, const std::vector<SessionID>& sessions, Date at) {
        for (const SessionID& session : sessions) {
            store.apply(
                {.session = session,
                 .kind = {AgentEventKind::SessionStarted{SessionInfo{.id = session, .startedAt = at}}},
                 .timestamp = at,
                 .observedAt = at});
        }
    }

    // Keeps the creation of surfaces in order and drops the rest: "make.settings" stays,
    // "window.show" goes.
    std::vector<std::string> made() const {
        std::vector<std::string> result;
        for (const std::string& entry : journal) {
            if (entry.rfind("make.", 0) == 0) result.push_back(entry);
        }
        return result;
    }

    // Declared first and so destroyed last, after the members below that use its files.
    glim::testing::TemporaryDirectory directory{"glim-shell"};
    glim::testing::ScopedEnvironment environment;
    Journal journal;
    RecordingSurfaces surfaces{journal};
    RecordingAlerts alerts;
    RecordingStatusItem* statusItem = nullptr;
    desktop::ManualUiTimers timers;
    std::shared_ptr<Clock> clock = Clock::system();
    std::unique_ptr<AppDelegate> delegate;
    std::optional<int> exitStatus;
};

inline LaunchArguments arguments(const std::vector<std::string>& words) {
    return LaunchArguments::parse(words);
}

}  // namespace glim::app::testing
