/*
 * Runs the Watch model picker over real command-line tools and checks what it shows once its
 * models have loaded. A fixture prepares a private home and a test model server, an adapter is
 * built on them, and the picker loads through that adapter. Loading finishes only while Qt events
 * are processed, so each test turns the event loop until the picker has settled and only then
 * reads its menu and status. Each test also checks that the model was asked nothing.
 */
#include "GlimAdapterPi/tests/RealPi.hpp"
#include "GlimDesktop/Dialogs/RecordingDialogs.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/HarnessNode.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/Urls.hpp"
#include "Tinyquarter/Watch/WatchModelPicker.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/OpenWatchPage.hpp"

#include <QApplication>
#include <QComboBox>
#include <QStandardItemModel>

#include <chrono>
#include <fstream>
#include <thread>

namespace glim::app {
namespace {

// Until `done`, or false after the real tool's patience.
bool pump(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + glim::testing::realPatience;
    // The condition is tested before the deadline, so one that already holds returns true without
    // processing any event.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Work finished elsewhere reaches the widgets through this thread's event loop; sleeping
        // alone would never let the picker change. The short sleep after it keeps the wait from
        // spinning.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Rows are read in menu order, so comparing the result checks the order as well as the names.
std::vector<std::string> titles(const WatchModelPicker& picker) {
    std::vector<std::string> shown;
    for (int index = 0; index < picker.menu()->count(); ++index)
        shown.push_back(picker.menu()->itemText(index).toStdString());
    return shown;
}

// Settled means the loading text is gone and there is an outcome: an enabled menu, or a status
// that explains its absence. The second half rejects a picker that has not begun to load.
// isHidden() is used because isVisible() is false for any child of a window that was never shown.
bool loaded(const WatchModelPicker& picker) {
    return picker.status()->text() != "Loading models\u2026" &&
           (picker.menu()->isEnabled() || !picker.status()->isHidden());
}

// The picker over the pinned Claude Code in a private home, its discovery offline.
class WatchModelsRealClaudeTest : public glim::testing::RealClaudeCodeTest {
protected:
    void SetUp() override {
        glim::testing::qtApplication();
        variables.set("TMPDIR", temporary);
        prepare(glim::testing::ModelServer::answering("No."));
    }

    // Needs a non-null model, whose address the adapter is given. The environment is spelled out
    // here, and the API key is the one difference between the two tests' adapters.
    std::shared_ptr<claude::ClaudeCodeAdapter> adapter(bool withKey) const {
        Configuration made = configuration();
        made.adapterSettings["claude-code"]["claudeExecutable"] = GLIM_CLAUDE_CLI_PATH;
        claude::ClaudeCodeAdapter::Environment environment = {
            {"HOME", home.path()}, {"TMPDIR", temporary}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}};
        if (withKey) environment["ANTHROPIC_API_KEY"] = "dummy";
        return claude::ClaudeCodeAdapter::make(made, environment, Clock::system(),
                                               claude::ClaudeCodeAdapter::processHostLookup(),
                                               claude::ClaudeWatchEnvironment(model->baseURL()));
    }
};

TEST_F(WatchModelsRealClaudeTest, ThePickerListsTheToolsOwnMenuWithoutAskingAModel) {
    if (!model) return;
    const auto claude = adapter(true);
    WatchModelPicker picker(claude, std::nullopt, {});
    picker.reloadModels();
    ASSERT_TRUE(pump([&] { return loaded(picker); }));
    ASSERT_TRUE(picker.menu()->isEnabled()) << picker.status()->text().toStdString();

    // The adapter is asked directly for the same choices, so the expected rows follow the tool's
    // menu and need no fixed model names.
    const WatchModelChoices offered = claude->letterModelChoices({});
    ASSERT_TRUE(offered.defaultModel);
    ASSERT_GT(offered.models.size(), 1u) << "the tool's menu offers no choice";
    // The default gets a row of its own ahead of the full list: with default A and models A and B,
    // the menu reads "Harness default · A", A, B.
    std::vector<std::string> expected{"Harness default \u00b7 " + *offered.defaultModel};
    expected.insert(expected.end(), offered.models.begin(), offered.models.end());
    EXPECT_EQ(titles(picker), expected);
    EXPECT_EQ(picker.menu()->currentIndex(), 0);
    EXPECT_EQ(model->requestCount(), 0);
}

TEST_F(WatchModelsRealClaudeTest, ALoggedOutProfileIsThePickersStatus) {
    if (!model) return;
    WatchModelPicker picker(adapter(false), "claude-sonnet-5-5", {});
    picker.reloadModels();
    ASSERT_TRUE(pump([&] { return loaded(picker); }));
    EXPECT_EQ(picker.status()->text().toStdString(),
              "Claude Code could not verify the Watch login. Check \u2018claude auth status\u2019 for this "
              "profile.");
    EXPECT_FALSE(picker.menu()->isEnabled());
    // The chosen model stays as the only row after a failed load, so the disabled menu still shows
    // the choice.
    EXPECT_EQ(titles(picker), std::vector<std::string>{"claude-sonnet-5-5"});
    EXPECT_EQ(model->requestCount(), 0);
}

// pi's row on the Watch page, over the pinned pi, which is too old to watch.
class WatchModelsRealPiTest : public pi::testing::RealPiTest {};

TEST_F(WatchModelsRealPiTest, PisRowSaysToUpdateAndAsksNoModel) {
    if (IsSkipped()) return;
    glim::testing::qtApplication();
    const std::string config = home.path("config.json");
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the window is built.
    std::ofstream(config) << R"({"stateDirectoryPath": ")" << home.path("s")
                          << R"(", "watch": {"enabled": true}})";
    std::shared_ptr<HarnessAdapter> piAdapter =
        pi::PiAdapter::make(configuration({{"piExecutable", GLIM_PI_CLI_PATH}}),
                            {{"HOME", home.path()}, {"PATH", glim::testing::harnessSearchPath()}});
    SettingsContext context;
    context.store.url = glim::testing::url(*sys::fileURL(config));
    context.clock = Clock::system();
    context.watchEnabled = true;
    // Both callbacks capture the shared pointer by value, which keeps the adapter alive as long as
    // the context holds them.
    context.watchAdapters = [piAdapter] { return std::vector<std::shared_ptr<HarnessAdapter>>{piAdapter}; };
    context.watchIdentities = [piAdapter] { return std::vector<HarnessIdentity>{piAdapter->identity()}; };
    desktop::RecordingDialogs dialogs;
    SettingsWindow window(context, dialogs);
    WatchSettingsPage* page = testing::openWatchPage(window);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->modelPickers().size(), 1u);
    WatchModelPicker& picker = *page->modelPickers()[0];
    ASSERT_TRUE(pump([&] { return loaded(picker); }));
    EXPECT_EQ(picker.status()->text().toStdString(), "Update to pi CLI 1.8.0 or later for Watch.");
    EXPECT_FALSE(picker.menu()->isEnabled());
    EXPECT_TRUE(page->watchers()[0].available) << "pi names a model, so its row can be switched";
    EXPECT_TRUE(model->prompts().empty());
    EXPECT_TRUE(dialogs.requests.empty());
}

}  // namespace
}  // namespace glim::app
