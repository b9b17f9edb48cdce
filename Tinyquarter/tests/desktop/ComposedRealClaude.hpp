#pragma once

#include "GlimTesting/ClaudeCodeTerminal.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/FirstRunMarker.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/App/ProgramComposition.hpp"
#include "Tinyquarter/tests/desktop/OfficePaneDriver.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::app::testing {

// The whole program in this process, in a private home on the suite's X server, with the pinned
// Claude Code CLI's hooks reaching it and the CLI offline against the local model server; the
// test says what the model does and whether the CLI runs in a private terminal. One suite per
// program: the application stays on the X server of the suite that made it.
class ComposedRealClaude : public glim::testing::XvfbTestOver<glim::testing::RealClaudeCodeTerminalTest> {
protected:
    std::string configurationFolder = home.path("config/glimagents");
    std::string runtime = home.path("run");

    void SetUp() override {
        XvfbTestOver::SetUp();
        if (!sessionReady()) return;
        prepareModel();
        if (unprepared()) return;
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        variables.set("TMPDIR", temporary)
            .set("XDG_RUNTIME_DIR", runtime)
            .set("XDG_CONFIG_HOME", home.path("config"))
            .set("GLIMAGENTS_STATE_DIR", configuration().stateDirectoryPath)
            .unset("GLIMAGENTS_CONFIG");
        glim::testing::markFirstRunComplete(configurationFolder);
        std::ofstream(configurationFolder + "/config.json")
            << nlohmann::json{{"stateDirectoryPath", configuration().stateDirectoryPath}}.dump();
        const auto hooked = claude::ClaudeCodeAdapter::make(configuration(), {});
        glim::testing::installHooks(*hooked);
        environment = claudeEnvironment();
        environment.push_back("GLIMAGENTS_STATE_DIR=" + configuration().stateDirectoryPath);
        environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        environment.push_back("XDG_CONFIG_HOME=" + home.path("config"));
        if (usesTerminal()) openTerminal(environment);
    }

    // Starts the model server with what its turns answer.
    virtual void prepareModel() = 0;
    virtual bool usesTerminal() const = 0;

    // The program composed and launched, listening for Claude Code with its office.
    void launchProgram() {
        program = composeProgram({.resources = GLIM_ART_BUILD_DIR,
                                  .configurationURL = fileLocation(configurationFolder + "/config.json")});
        program->delegate->launch();
        const std::string socket = configuration().stateDirectoryPath + "/claude-code.sock";
        ASSERT_TRUE(within(glim::testing::desktopPatience,
                           [&] { return std::filesystem::is_socket(socket) && office(); }))
            << "the program did not listen on " << socket << " with its office";
    }

    OfficePanelController* office() const {
        return program ? dynamic_cast<OfficePanelController*>(program->delegate->office().get()) : nullptr;
    }

    // What Claude Code runs with: offline, its hooks reaching this program.
    std::vector<std::string> environment;
    std::unique_ptr<ProgramComposition> program;
    OfficePaneDriver driver{[this] { return office(); }};
};

}  // namespace glim::app::testing
