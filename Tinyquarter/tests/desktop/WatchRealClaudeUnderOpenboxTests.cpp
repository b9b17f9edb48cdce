// The whole program in this process, composed as `glimagents` composes it, with the pinned Claude
// Code CLI as the watched session and as its watcher, offline against the local model server. The
// owner starts the Watch from the HUD with keys alone, approves the session's write, reads the
// letter the real CLI wrote at the session's end, opens the cited lines and acknowledges it; the
// evidence preview shows what the watcher was sent.
#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Isolation/IsolationProbe.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/FirstRunMarker.hpp"
#include "GlimTesting/ToolReport.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/App/ProgramComposition.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Watch/WatchController.hpp"
#include "Tinyquarter/Watch/WatchPicker.hpp"
#include "Tinyquarter/Watch/WatchPickerRow.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = glim::testing::realPatience;
const std::string notesText = "first note\nsecond note\n";

// Runs the event loop until `done` or the deadline, which only tells a hang from progress.
bool within(std::chrono::milliseconds bound, const std::function<bool()>& done) {
    for (const auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

QWidget* shownWindow(const std::string& title) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle().toStdString() == title) return widget;
    return nullptr;
}

QWidget* shownWindowStartingWith(const std::string& start) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle().toStdString().starts_with(start)) return widget;
    return nullptr;
}

// Whether this process already passed the tool's Watch isolation check: a remembered check
// returns without running its invocation.
bool probedForWatch() {
    bool invoked = false;
    IsolationProbe::check(
        GLIM_CLAUDE_CLI_PATH, glim::testing::claudeVersion(GLIM_CLAUDE_CLI_PATH), IsolationPurpose::watch,
        [&invoked](IsolationProbeServer&, const std::string&, std::stop_token) { invoked = true; });
    return !invoked;
}

bool showsText(const QWidget& window, const QString& text) {
    for (const TextLabel* label : window.findChildren<TextLabel*>())
        if (label->isVisible() && label->text() == text) return true;
    return false;
}

std::string shownTitles() {
    std::string titles;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) titles += "\"" + widget->windowTitle().toStdString() + "\" ";
    return titles;
}

// The text of the last user message of a request, which is where a letter request carries its
// evidence.
std::string lastUserText(const glim::testing::Conversation& conversation) {
    for (auto message = conversation.messages.rbegin(); message != conversation.messages.rend(); ++message) {
        if (!message->is_object() || message->value("role", "") != "user" || !message->contains("content"))
            continue;
        const nlohmann::json& content = (*message)["content"];
        if (content.is_string()) return content.get<std::string>();
        std::string text;
        if (content.is_array())
            for (const auto& block : content)
                if (block.value("type", "") == "text") text += block.value("text", "");
        return text;
    }
    return {};
}

class WatchRealClaude : public glim::testing::XvfbTestOver<glim::testing::RealClaudeCodeTest> {
protected:
    std::string notes = work + "/notes.txt";
    std::string configurationFolder = home.path("config/glimagents");
    std::string runtime = home.path("run");
    std::string ledgerPath = configuration().stateDirectoryPath + "/watch/ledger.json";
    std::string shots = std::string(GLIM_SCREENSHOTS_DIR) + "/watch-real";

    void SetUp() override {
        XvfbTestOver::SetUp();
        if (!sessionReady()) return;
        prepare([this](const glim::testing::Conversation& conversation) { return reply(conversation); });
        if (unprepared()) return;
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        fs::create_directories(shots);
        variables.set("TMPDIR", temporary)
            .set("XDG_RUNTIME_DIR", runtime)
            .set("XDG_CONFIG_HOME", home.path("config"))
            .set("GLIMAGENTS_STATE_DIR", configuration().stateDirectoryPath)
            .set("ANTHROPIC_API_KEY", "dummy")
            .unset("ANTHROPIC_BASE_URL");
        glim::testing::markFirstRunComplete(configurationFolder);
        nlohmann::json file = {
            {"stateDirectoryPath", configuration().stateDirectoryPath},
            {"watch", {{"enabled", true}, {"allowsSameHarness", true}}},
            {"adapterSettings", {{"claude-code", {{"claudeExecutable", GLIM_CLAUDE_CLI_PATH}}}}}};
        std::ofstream(configurationFolder + "/config.json") << file.dump();
    }

    // The session asks to write the notes and then ends its turn; the letter request, which
    // carries the evidence records, is answered with one finding citing the write.
    glim::testing::Reply reply(const glim::testing::Conversation& conversation) const {
        const std::string text = lastUserText(conversation);
        if (text.find("\"records\"") != std::string::npos) {
            // No change record, no finding: the letter then shows no lines and the test says so.
            std::smatch change;
            const std::regex changeRecord(R"re("id":(\d+),"observation":\{"kind":"change")re");
            nlohmann::json findings = nlohmann::json::array();
            if (std::regex_search(text, change, changeRecord))
                findings.push_back({{"title", "The notes were written"},
                                    {"why", "The session wrote notes.txt in its folder."},
                                    {"evidenceID", std::stoll(change[1])}});
            return {nlohmann::json{{"findings", findings}}.dump()};
        }
        if (conversation.hasToolResult()) return {"Done."};
        return {"", {{"Write", {{"file_path", notes}, {"content", notesText}}}}};
    }

    // Claude Code built with the Watch endpoint at the model server, the rest as the catalogue makes them.
    std::function<std::unique_ptr<AdapterRegistry>()> registry() const {
        return [endpoint = model->baseURL()] {
            std::vector<adapters::AdapterCatalogue::Entry> entries = adapters::AdapterCatalogue::builtIn();
            for (auto& entry : entries) {
                if (entry.identity.id != adapters::AdapterCatalogue::claudeCode().id) continue;
                entry.make = [endpoint](const Configuration& configuration,
                                        const adapters::AdapterCatalogue::Environment& environment) {
                    return std::shared_ptr<HarnessAdapter>(
                        claude::ClaudeCodeAdapter::make(configuration, environment, Clock::system(),
                                                        claude::ClaudeCodeAdapter::processHostLookup(),
                                                        claude::ClaudeWatchEnvironment(endpoint)));
                };
            }
            return adapters::AdapterCatalogue::registry(entries);
        };
    }

    std::vector<std::string> toolEnvironment() const {
        std::vector<std::string> environment = claudeEnvironment();
        environment.push_back("DISPLAY=" + session().display());
        environment.push_back("GLIMAGENTS_STATE_DIR=" + configuration().stateDirectoryPath);
        environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        environment.push_back("XDG_CONFIG_HOME=" + home.path("config"));
        return environment;
    }

    sys::Process start(std::vector<std::string> arguments, std::chrono::seconds limit) const {
        return startInWork(std::move(arguments), toolEnvironment(), limit);
    }

    // A tool run to its end while the event loop goes on, so the program answers meanwhile.
    sys::ProcessResult run(std::vector<std::string> arguments) const {
        sys::Process process = start(std::move(arguments), 60s);
        return ended(process);
    }

    static sys::ProcessResult ended(sys::Process& process) {
        auto result = std::async(std::launch::async, [&process] { return process.wait(); });
        while (result.wait_for(0ms) != std::future_status::ready)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return result.get();
    }

    // Keys go to the window that has the keyboard, as a person's would.
    void key(const std::string& keys) const {
        EXPECT_EQ(run({"/usr/bin/xdotool", "key", keys}).status, sys::ExitStatus::exited(0)) << keys;
    }

    bool active(QWidget* window) const {
        return within(glim::testing::desktopPatience,
                      [window] { return QApplication::activeWindow() == window; });
    }

    void screenshot(const std::string& name) const {
        run({"/usr/bin/import", "-window", "root", shots + "/" + name + ".png"});
    }

    std::string ledger() const { return fs::exists(ledgerPath) ? glim::testing::contents(ledgerPath) : ""; }
};

TEST_F(WatchRealClaude, AWatchStartedFromTheHudReadsTheLetterTheRealToolWrote) {
    if (!sessionReady() || unprepared()) return;
    const sys::ProcessResult installed = run({GLIM_HELPER_PATH, "hooks", "install", "claude-code"});
    ASSERT_EQ(installed.status, sys::ExitStatus::exited(0)) << installed.standardError;

    std::unique_ptr<ProgramComposition> program =
        composeProgram({.launch = {},
                        .edition = AppEdition::standard,
                        .clock = Clock::system(),
                        .resources = GLIM_ART_BUILD_DIR,
                        .configurationURL = fileLocation(configurationFolder + "/config.json"),
                        .registry = registry()});
    AppDelegate& shell = *program->delegate;
    shell.launch();
    const std::string socket = configuration().stateDirectoryPath + "/claude-code.sock";
    ASSERT_TRUE(
        within(glim::testing::desktopPatience, [&] { return fs::is_socket(socket) && shell.watch(); }))
        << "the program did not listen on " << socket << " with Watch on";

    sys::Process claude = start({GLIM_CLAUDE_CLI_PATH, "-p", "Write notes.txt in this folder."}, 180s);
    const bool asked = within(
        patience, [&] { return shell.latestSnapshot() && !shell.latestSnapshot()->approvals.empty(); });
    if (!asked) {
        claude.kill();
        const sys::ProcessResult failed = claude.wait();
        FAIL() << "the write never reached the queue; the tool said: " << failed.standardOutput
               << failed.standardError;
    }
    const SessionID watched = shell.latestSnapshot()->approvals.front().session;

    // 1. The HUD, the picker over it, the first watcher, consent.
    key("ctrl+alt+space");
    QWidget* hud = nullptr;
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return (hud = shownWindow("Glimagents HUD")) != nullptr;
    })) << shownTitles();
    ASSERT_TRUE(active(hud)) << "the HUD did not take the keyboard";
    key("w");
    QWidget* picker = nullptr;
    ASSERT_TRUE(
        within(patience, [&] { return (picker = shownWindowStartingWith("Who should watch ")) != nullptr; }))
        << "w opened no picker; shown: " << shownTitles();
    ASSERT_TRUE(active(picker));
    screenshot("1-picker");
    // The rows resolve with the tools' own runs; 1 chooses the first once it can watch.
    auto* choices = picker->findChild<WatchPicker*>();
    ASSERT_NE(choices, nullptr);
    ASSERT_FALSE(choices->rows().empty());
    const WatchPickerRow& first = *choices->rows().front();
    ASSERT_TRUE(within(patience, [&] { return first.isAvailable(); }))
        << "Claude Code cannot watch: " << first.detail()->text().toStdString();
    // Choosing it again is harmless, so a press that did not take is repeated.
    for (int attempt = 0; attempt < 3 && choices->selected() != std::size_t{0}; ++attempt) {
        key("1");
        within(glim::testing::desktopPatience, [&] { return choices->selected() == std::size_t{0}; });
    }
    ASSERT_EQ(choices->selected(), std::size_t{0})
        << "1 did not choose the first watcher; the keyboard is with "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString()
                                         : "no window");
    key("Return");
    QWidget* consent = nullptr;
    within(patience,
           [&] { return (consent = shownWindowStartingWith("Claude Code will read this ")) != nullptr; });
    ASSERT_NE(consent, nullptr) << "no consent dialog; shown: " << shownTitles();
    ASSERT_TRUE(active(consent));
    screenshot("2-consent");
    key("Return");
    ASSERT_TRUE(within(glim::testing::desktopPatience,
                       [&] {
                           const std::string text = ledger();
                           return text.find(watched.native) != std::string::npos &&
                                  text.find("\"claude-code\"") != std::string::npos;
                       }))
        << "the ledger holds no selection of the session by Claude Code: " << ledger();
    const nlohmann::json started = nlohmann::json::parse(ledger());
    const nlohmann::json selections = started.value("selections", nlohmann::json::array());
    ASSERT_EQ(selections.size(), 1u) << ledger();
    EXPECT_NE(selections[0].dump().find(watched.native), std::string::npos) << ledger();
    // Consent remembers the pair, with the endpoint the evidence goes to.
    const nlohmann::json pairs = started.value("pairs", nlohmann::json::array());
    ASSERT_EQ(pairs.size(), 1u) << ledger();
    EXPECT_EQ(pairs[0]["source"].value("rawValue", ""), "claude-code") << ledger();
    EXPECT_EQ(pairs[0]["watcher"].value("rawValue", ""), "claude-code") << ledger();
    EXPECT_EQ(pairs[0].value("endpoint", ""), model->baseURL());
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        return showsText(*hud, QStringLiteral("Watched by Claude Code"));
    })) << "the HUD does not say who watches";
    screenshot("3-watched");

    // 2. y lets the write run; the tool ends, and its end has the watcher write the letter.
    ASSERT_TRUE(active(hud)) << "the HUD did not get the keyboard back; shown: " << shownTitles();
    key("y");
    ASSERT_TRUE(within(patience, [&] { return fs::exists(notes); })) << "y did not approve the write";
    const sys::ProcessResult result = ended(claude);
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_EQ(glim::testing::contents(notes), notesText);
    ASSERT_TRUE(within(120s, [&] { return ledger().find("\"endNotes\":[{") != std::string::npos; }))
        << "no letter reached the ledger: " << ledger();
    EXPECT_NE(ledger().find("The notes were written"), std::string::npos) << ledger();
    EXPECT_TRUE(probedForWatch()) << "the letter was written without the isolation check";
    const std::vector<std::string> sent = model->userTexts();
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(),
                      [](const std::string& text) { return text.find("\"records\"") != std::string::npos; }),
        1)
        << "the watcher did not send its evidence once";

    // 3. The menu's entry opens the letter; 1 shows the cited lines of the file; Return acknowledges.
    key("Escape");
    // The controller reads the ledger once a second; the menu follows what it last read.
    ASSERT_TRUE(within(glim::testing::desktopPatience,
                       [&] { return shell.watch()->unreadLetterTitle() == "Read Watch letter…"; }))
        << "the Watch has no letter to read: " << shell.watch()->unreadLetterTitle().value_or("none");
    QMenu menu;
    shell.fillStatusMenu(menu);
    QAction* read = nullptr;
    for (QAction* action : menu.actions())
        if (action->text().toStdString() == "Read Watch letter…") read = action;
    ASSERT_NE(read, nullptr) << "the status menu offers no letter";
    read->trigger();
    QWidget* letter = nullptr;
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return (letter = shownWindow("A letter from Claude Code")) != nullptr;
    })) << shownTitles();
    ASSERT_TRUE(active(letter));
    key("1");
    TextLabel* preview = nullptr;
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        for (TextLabel* label : letter->findChildren<TextLabel*>(QStringLiteral("watch-finding-preview")))
            if (label->isVisible() && label->text().contains(QStringLiteral("second note"))) preview = label;
        return preview != nullptr;
    })) << "1 did not show the written file's lines";
    EXPECT_TRUE(preview->text().contains(QStringLiteral("first note"))) << preview->text().toStdString();
    screenshot("4-letter");
    key("Return");
    ASSERT_TRUE(within(glim::testing::desktopPatience,
                       [&] { return ledger().find("\"endNotes\":[]") != std::string::npos; }))
        << "the end note is still in the ledger: " << ledger();

    // 4. What the watcher was sent: the owner's prompt and the write.
    const auto watch = std::dynamic_pointer_cast<WatchController>(shell.watch());
    ASSERT_TRUE(watch);
    // One Watch dialog at a time: the acknowledgement ends after its ledger write.
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return !watch->isShowing(); }))
        << "the letter's flow never ended";
    std::optional<std::string> status;
    watch->showEvidencePreview(
        watched, nullptr, [] { return true; },
        [&status](const std::optional<std::string>& shown) { status = shown; });
    QWidget* evidence = nullptr;
    ASSERT_TRUE(within(patience, [&] { return (evidence = shownWindow("What Watch reads")) != nullptr; }))
        << "no evidence preview; status: " << status.value_or("none") << "; shown: " << shownTitles();
    auto* text = evidence->findChild<QTextEdit*>(QStringLiteral("watch-evidence-text"));
    ASSERT_NE(text, nullptr);
    const std::string shown = text->toPlainText().toStdString();
    EXPECT_NE(shown.find("Write notes.txt in this folder."), std::string::npos) << shown;
    EXPECT_NE(shown.find("second note"), std::string::npos) << shown;
    screenshot("5-evidence");
    evidence->close();

    shell.shutdown();
    finishWorkers();
}

}  // namespace
}  // namespace glim::app
