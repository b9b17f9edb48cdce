#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "GlimAdapterCodex/Questions/EditorQuestionSetup.hpp"
#include "GlimAdapterCodex/Questions/EditorSetupError.hpp"
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/AppIcon/MenuEntryOverride.hpp"
#include "Tinyquarter/FirstRun/SetupPreview.hpp"
#include "Tinyquarter/FirstRun/Window/FirstRunWindow.hpp"
#include "Tinyquarter/Settings/Harnesses/HarnessesPage.hpp"
#include "Tinyquarter/Settings/Writers/SettingsWriters.hpp"
#include "Tinyquarter/SettingsStore/SettingsConfigStore.hpp"
#include "Tinyquarter/Shell/FirstRunFiles.hpp"
#include "Tinyquarter/Shell/FirstRunProgress.hpp"

namespace glim::app {
namespace {

using Outcome = hooks::IntegrationSetup::Outcome;

// Whether every outcome refused with `sentence`; what differs goes to standard error, which the
// parent shows.
bool allRefused(const std::vector<Outcome>& outcomes, const std::string& sentence, const char* where) {
    if (outcomes.empty()) {
        std::cerr << where << ": no outcomes\n";
        return false;
    }
    bool refused = true;
    for (const Outcome& outcome : outcomes) {
        const auto* failed = std::get_if<Outcome::Failed>(&outcome.result);
        if (failed && failed->text == sentence) continue;
        std::cerr << where << ": " << outcome.name << ": "
                  << (failed ? failed->text : std::string("installed")) << '\n';
        refused = false;
    }
    return refused;
}

uid_t unknownUser() {
    uid_t stranger = 54321;
    while (::getpwuid(stranger) != nullptr) ++stranger;
    return stranger;
}

std::string noHomeSentence(uid_t user) {
    return "No home folder is known: HOME is unset or not an absolute path, and user " +
           std::to_string(user) +
           " has no absolute home folder in the password database. Set HOME to your home folder and try "
           "again.";
}

// In the child of a death test: become `user` and forget HOME.
void becomeHomeless(uid_t user) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
        ::setresuid(user, user, user) != 0)
        std::_Exit(2);
    ::unsetenv("HOME");
}

// Whether the first run's preview of Claude Code's changes is the one row that says `sentence`, not
// the paths the files would have under "/"; what it shows instead goes to standard error.
bool previewSays(const std::string& sentence, const sys::Url& relay) {
    firstRun::Row row;
    row.fact.id = HarnessID{"claude-code"};
    row.fact.name = "Claude Code";
    row.targets = {{"/.claude/settings.json", false, false, false}};
    const std::vector<firstRun::PreviewRow> preview = firstRun::changesPreview(row, "/state", relay);
    if (preview == std::vector<firstRun::PreviewRow>{{"Changes", std::nullopt, sentence}}) return true;
    for (const firstRun::PreviewRow& shown : preview)
        std::cerr << "preview: " << shown.title << " " << shown.value.value_or("") << " " << shown.note
                  << '\n';
    return false;
}

// The set-up buttons of the first-run window and of the Harnesses page, as the application composes
// them, in an account without a home folder (HOME unset, a uid the password database does not know):
// each target fails with the sentence that says to set HOME, rather than being written under "/";
// the first run's preview of the changes says the same rather than naming files under "/".
TEST(SetupWithoutHome, TheFirstRunAndHarnessesPageInstallsRefuseRatherThanWriteUnderTheRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to a uid the password database does not know";
    const uid_t stranger = unknownUser();
    const glim::testing::TemporaryDirectory place("glim-app-nohome");
    ASSERT_EQ(::chmod(place.path().c_str(), 0777), 0);
    Configuration configuration;
    configuration.enabledAdapters = {"claude-code", "codex", "pi"};
    configuration.stateDirectoryPath = place.path("state");
    const hooks::RelayExecutable launch =
        hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application);
    const sys::Url relay = fileLocation(place.path("glim"));
    const std::string sentence = noHomeSentence(stranger);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            becomeHomeless(stranger);
            const bool firstRun = allRefused(FirstRunWindow::Operations::standard(launch).install(
                                                 configuration, relay, HarnessID{"claude-code"}),
                                             sentence, "first run");
            const bool harnessesPage = allRefused(
                HarnessesPage::Diagnostics::standard(launch).install(configuration, relay, std::nullopt),
                sentence, "Harnesses page");
            const bool preview = previewSays(sentence, relay);
            std::_Exit(firstRun && harnessesPage && preview ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The Harnesses page's other writers without a home folder: the switches and choices it keeps in
// config.json, and the Codex editor-question option, whose VS Code files would lie under "/". Each
// refuses with the same sentence and leaves every file as it was.
TEST(SetupWithoutHome, TheHarnessesPageWritersRefuseRatherThanWriteUnderTheRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to a uid the password database does not know";
    const uid_t stranger = unknownUser();
    const std::string sentence = noHomeSentence(stranger);
    const glim::testing::TemporaryDirectory place("glim-app-nohome");
    ASSERT_EQ(::chmod(place.path().c_str(), 0777), 0);
    const std::string config = place.write("config.json", "{}\n");
    ASSERT_EQ(::chmod(config.c_str(), 0666), 0);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            becomeHomeless(stranger);
            // Even a configuration file chosen outside the home is left alone: its settings name
            // harness files that all lie in the home.
            SettingsContext context;
            context.store.url = fileLocation(config);
            std::vector<std::string> failures;
            int reloads = 0;
            SettingsWriters writers(
                context, [&](const std::string& informative) { failures.push_back(informative); },
                [&] { ++reloads; });
            writers.saveApprovalOptIn("claude-code", "approvalOptIn", "on");
            writers.saveAdapterEnabled("codex", false);
            writers.saveNumber(30, &Configuration::stallThresholdSeconds);
            bool refused = failures == std::vector<std::string>(3, sentence) && reloads == 3;
            for (const std::string& failure : failures) std::cerr << "config.json: " << failure << '\n';

            const codex::EditorSetupLocations locations = codex::EditorSetupLocations::forEnvironment({});
            const codex::EditorQuestionSetup setup(locations, std::nullopt, place.path("sockets"),
                                                   std::make_shared<SystemClock>());
            for (const auto mode :
                 {codex::EditorQuestionSetup::Mode::full, codex::EditorQuestionSetup::Mode::preferenceOnly}) {
                try {
                    setup.apply(true, std::nullopt, mode);
                    std::cerr << "editor questions: changed\n";
                    refused = false;
                } catch (const codex::EditorSetupError& error) {
                    if (error.description() != sentence) {
                        std::cerr << "editor questions: " << error.description() << '\n';
                        refused = false;
                    }
                }
            }
            // The child made its own temporary folder: it looks there itself.
            if (sys::readFile(config, 1024) != "{}\n" || std::filesystem::exists(place.path("sockets"))) {
                std::cerr << "a file in the temporary folder changed\n";
                refused = false;
            }
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// One writer of the program, as its caller reaches it: the sentence it refused with, else what
// happened instead ("wrote", or another failure).
struct Writer {
    const char* name;
    std::function<std::string()> attempt;
};

std::string refusalOf(const std::function<void()>& write) {
    try {
        write();
        return "wrote";
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::vector<Writer> programWriters(const std::string& prefix) {
    const auto configurationFolder = [] {
        return sys::parentDirectory(filePath(defaultConfigurationFileURL()));
    };
    return {
        {"config.json",
         [] {
             return refusalOf(
                 [] { ConfigurationLoader::save(Configuration{}, defaultConfigurationFileURL()); });
         }},
        {"the reporting disclosure's mark",
         [] {
             return refusalOf([] {
                 SettingsConfigStore{.url = defaultConfigurationFileURL()}.markReportingDisclosureShown(
                     Date::fromUnixSeconds(1'800'000'000));
             });
         }},
        {"the first run's marker",
         [configurationFolder] {
             return firstRunFiles::writeMarker(configurationFolder()).value_or("wrote");
         }},
        {"the first run's progress",
         [configurationFolder] {
             return FirstRunProgress(configurationFolder())
                 .save(std::set<HarnessID>{HarnessID{"claude-code"}})
                 .value_or("wrote");
         }},
        {"the state folder (spools, sockets, history, rules, hand-offs, traces, Watch)",
         [] {
             adapters::Runtime runtime({.configuration = Configuration{},
                                        .clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(0))});
             runtime.start(*adapters::AdapterCatalogue::registry());
             const auto problem = runtime.stateFolderProblem();
             const std::string result = !runtime.adapters().empty() ? "adapters started"
                                        : problem                   ? problem->description()
                                                                    : "no problem";
             runtime.stop();
             return result;
         }},
        {"the owner status",
         [] {
             adapters::Runtime runtime({.configuration = Configuration{}});
             const auto status = runtime.makeOwnerStatusController(runtime.makeApprovalQueue());
             status->setStatus(OwnerStatus::busy);
             return runtime.store()->snapshot().ownerStatusPersistenceError.value_or("wrote");
         }},
        {"the away hand-offs",
         [] {
             const adapters::Runtime runtime({.configuration = Configuration{}});
             return refusalOf([&] {
                 runtime.awayHandoffs()->followOwnerStatus(OwnerStatus::away,
                                                           Date::fromUnixSeconds(1'800'000'000));
             });
         }},
        {"the menu entry",
         [prefix] {
             const auto failure =
                 MenuEntryOverride::forInstall(prefix, adapters::AdapterCatalogue::processEnvironment())
                     .write("/icons/glimagents.png");
             return failure ? failure->informative : "wrote";
         }},
    };
}

// Every other writer of the program without a home folder and without a variable choosing its
// location: each refuses with the one sentence, so nothing is made under "/" (as root it would
// be). With the state folder and the configuration file chosen by their variables, the same
// writers go on writing there.
TEST(SetupWithoutHome, EveryWriterRefusesUnlessAVariableChoosesALocationOutsideTheHome) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to a uid the password database does not know";
    const uid_t stranger = unknownUser();
    const std::string sentence = noHomeSentence(stranger);
    const glim::testing::TemporaryDirectory place("glim-app-nohome");
    ASSERT_EQ(::chmod(place.path().c_str(), 0777), 0);
    const std::string prefix = place.path("prefix");
    std::filesystem::create_directories(prefix + "/share/applications");
    place.write("prefix/share/applications/glimagents.desktop",
                "[Desktop Entry]\nName=Glimagents\nIcon=glimagents\n");

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            becomeHomeless(stranger);
            for (const char* variable : {"GLIMAGENTS_CONFIG", "GLIMAGENTS_STATE_DIR", "XDG_CONFIG_HOME",
                                         "XDG_STATE_HOME", "XDG_DATA_HOME"})
                ::unsetenv(variable);
            bool refused = true;
            for (const Writer& writer : programWriters(prefix)) {
                // The owner status words the sentence into its own.
                const std::string result = writer.attempt();
                if (result.find(sentence) != std::string::npos) continue;
                std::cerr << writer.name << ": " << result << '\n';
                refused = false;
            }
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    EXPECT_EXIT(
        {
            becomeHomeless(stranger);
            ::setenv("GLIMAGENTS_CONFIG", place.path("chosen/config.json").c_str(), 1);
            ::setenv("GLIMAGENTS_STATE_DIR", place.path("state").c_str(), 1);
            ::setenv("XDG_DATA_HOME", place.path("data").c_str(), 1);
            bool wrote = true;
            for (const Writer& writer : programWriters(prefix)) {
                // The runtime's adapters would watch harness folders under "/"; an empty registry
                // shows it starts.
                if (std::string(writer.name).starts_with("the state folder")) continue;
                const std::string result = writer.attempt();
                if (result == "wrote") continue;
                std::cerr << writer.name << ": " << result << '\n';
                wrote = false;
            }
            adapters::Runtime runtime({.configuration = Configuration{}});
            runtime.start(AdapterRegistry{});
            if (runtime.stateFolderProblem()) {
                std::cerr << "state folder: " << runtime.stateFolderProblem()->description() << '\n';
                wrote = false;
            }
            runtime.stop();
            // The child made its own temporary folder: it looks there itself.
            for (const char* made : {"chosen/config.json", "chosen/first-run-complete",
                                     "data/applications/glimagents.desktop"}) {
                if (std::filesystem::exists(place.path(made))) continue;
                std::cerr << made << " is missing\n";
                wrote = false;
            }
            std::_Exit(wrote ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace glim::app
