#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "GlimAdapterCodex/Questions/EditorQuestionSetup.hpp"
#include "GlimAdapterCodex/Questions/EditorSetupError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/FirstRun/SetupPreview.hpp"
#include "Tinyquarter/FirstRun/Window/FirstRunWindow.hpp"
#include "Tinyquarter/Settings/Harnesses/HarnessesPage.hpp"
#include "Tinyquarter/Settings/Writers/SettingsWriters.hpp"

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
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(sys::readFile(config, 1024), "{}\n");
    EXPECT_FALSE(std::filesystem::exists(place.path("sockets")));
}

}  // namespace
}  // namespace glim::app
