#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "GlimAdapterCodex/Questions/DesktopQuestionClient.hpp"
#include "GlimAdapterCodex/tests/InstalledLauncher.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/CodexHome.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/RealTool.hpp"

namespace glim::codex {
namespace {

using glim::testing::codexPatience;
using glim::testing::eventually;

const std::string callID = "call_0_0";

// The model asks one asynchronous question, then answers whatever comes back with a short text.
glim::testing::ResponsesReply asksOnce(const std::vector<std::string>& outputs) {
    if (!outputs.empty()) return {"Noted."};
    const nlohmann::json arguments = {{"questions",
                                       {{{"id", "keep_api"},
                                         {"header", "API"},
                                         {"question", "Keep the old API?"},
                                         {"options",
                                          {{{"label", "Keep it"}, {"description", "No break"}},
                                           {{"label", "Drop it"}, {"description", "Less code"}}}}}}}};
    return {"", {{"request_user_input_async", arguments}}};
}

// Our launcher installed as the setup installs it, standing for the pinned CLI.
std::string launcherFor(const glim::testing::CodexHome& home) {
    return installLauncher(home.home.path(".local/share/glimagents/vscode"), GLIM_CODEX_CLI_PATH);
}

// The editor's side of a stdio app server: one JSON-RPC message a line each way.
class Editor {
public:
    explicit Editor(const glim::testing::CodexHome& home, const std::string& program) {
        sys::ProcessOptions options;
        options.arguments = {program, "app-server"};
        options.environment = sys::environmentFrom(home.environment);
        options.lookup = sys::ExecutableLookup::searchPath;
        options.workingDirectory = home.work();
        child_.emplace(sys::PipedProcess::start(options));
    }

    void send(const nlohmann::json& message) { child_->write(message.dump() + "\n"); }

    // The next message that satisfies `wanted`, every message read on the way kept.
    std::optional<nlohmann::json> until(const std::function<bool(const nlohmann::json&)>& wanted) {
        const auto giveUp = std::chrono::steady_clock::now() + codexPatience;
        for (;;) {
            for (; read_ < messages.size(); ++read_)
                if (wanted(messages[read_])) return messages[read_++];
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                giveUp - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd entry{.fd = child_->outputFd(), .events = POLLIN, .revents = 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(child_->outputFd(), buffer, sizeof buffer);
            if (got == 0) return std::nullopt;
            if (got < 0) continue;
            pending_.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
                messages.push_back(nlohmann::json::parse(pending_.substr(0, end)));
                pending_.erase(0, end + 1);
            }
        }
    }

    std::optional<nlohmann::json> response(int id) {
        return until([id](const nlohmann::json& m) {
            return m.contains("id") && m["id"] == id && !m.contains("method");
        });
    }
    std::optional<nlohmann::json> notification(const std::string& method) {
        return until(
            [&](const nlohmann::json& m) { return m.value("method", "") == method && !m.contains("id"); });
    }

    // A thread with one turn, run to its end; the thread and the turn.
    std::pair<std::string, std::string> runTurn(const std::string& work) {
        send({{"id", 0},
              {"method", "initialize"},
              {"params", {{"clientInfo", {{"name", "vscode"}, {"version", "1"}}}}}});
        if (!response(0)) return {};
        send({{"method", "initialized"}});
        send({{"id", 1}, {"method", "thread/start"}, {"params", {{"cwd", work}}}});
        const auto started = response(1);
        if (!started) return {};
        const std::string thread = started->at("result").at("thread").at("id").get<std::string>();
        send({{"id", 2},
              {"method", "turn/start"},
              {"params",
               {{"threadId", thread}, {"input", {{{"type", "text"}, {"text", "Refactor the API."}}}}}}});
        const auto turn = response(2);
        if (!turn || !notification("turn/completed")) return {};
        return {thread, turn->at("result").at("turn").at("id").get<std::string>()};
    }

    // What the editor was told, without the parts that differ from run to run, in sorted order
    // (Codex may announce a turn before or after it answers the request that started it).
    std::vector<std::string> shape() const {
        std::vector<std::string> kinds;
        for (const nlohmann::json& message : messages) {
            const std::string method = message.value("method", "");
            if (method.starts_with("turn/") || method == "item/completed")
                kinds.push_back(method + (method == "item/completed"
                                              ? " " + message["params"]["item"].value("type", "")
                                              : ""));
            else if (message.contains("id") && method.empty())
                kinds.push_back("response " + message["id"].dump() +
                                (message.contains("result") ? " result" : " error"));
        }
        std::sort(kinds.begin(), kinds.end());
        return kinds;
    }

    void end() {
        child_->closeInput();
        eventually([&] { return child_->hasExited(); }, codexPatience);
    }

    std::vector<nlohmann::json> messages;

private:
    std::optional<sys::PipedProcess> child_;
    std::string pending_;
    std::size_t read_ = 0;
};

// Started as the extension starts its CLI, the launcher passes Codex's messages through as they
// are, serves its bridge socket under $CODEX_HOME/glim-questions, and a question asked in the
// session is found and answered through it, the answer reaching the model as the user's message.
// Codex 0.169.0 does not offer its asynchronous question tool to this profile, so it reports the
// call as unsupported; the call and its turn stand in its rollout all the same, which is what the
// bridge reads.
TEST(RealCodexEditorBridgeTests, AQuestionOfAVsCodeSessionIsAnsweredThroughTheLauncher) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    glim::testing::CodexHome plainHome(asksOnce);
    Editor plain(plainHome, "codex");
    const auto [plainThread, plainTurn] = plain.runTurn(plainHome.work());
    ASSERT_FALSE(plainThread.empty());
    plain.end();

    glim::testing::CodexHome home(asksOnce);
    Editor editor(home, launcherFor(home));
    const auto [thread, turn] = editor.runTurn(home.work());
    ASSERT_FALSE(thread.empty());
    const std::vector<std::string> shape = plain.shape();
    EXPECT_EQ(editor.shape(), shape);
    EXPECT_NE(std::find(shape.begin(), shape.end(), "turn/completed"), shape.end())
        << nlohmann::json(shape).dump();

    const std::string bridges = home.codexHome() + "/glim-questions";
    EXPECT_EQ(glim::testing::permissions(bridges), 0700u);
    const std::vector<std::string> sockets = DesktopQuestionClient::editorSockets(bridges);
    ASSERT_EQ(sockets.size(), 1u);
    const auto clock = std::make_shared<SystemClock>();
    EXPECT_EQ(DesktopQuestionClient::lookupInEditor(sockets, thread, "call_unknown", clock, {}),
              EditorLookup{EditorLookup::Absent{}});
    const EditorLookup found = DesktopQuestionClient::lookupInEditor(sockets, thread, callID, clock, {});
    const EditorLookup::Pending pending{{sockets.front(), turn}, {0}};
    ASSERT_EQ(found, EditorLookup{pending});

    const std::vector<DesktopQuestionReply> replies = {
        {R"(["request_user_input_async","call_0_0",0])", "Keep the old API?", "Keep it"}};
    DesktopQuestionClient(sockets.front(), DesktopQuestionClient::defaultTimeout, clock)
        .perform(false,
                 [&](DesktopConnection& connection) {
                     DesktopQuestionClient::replyInEditor(
                         connection, [] { return true; }, thread, callID, pending.owner, "message-1",
                         replies);
                 },
                 {});
    EXPECT_TRUE(home.model.sawWithin("<send_user_message_question_reply>", codexPatience));
    EXPECT_TRUE(home.model.sawWithin("Keep it", codexPatience));
    EXPECT_TRUE(eventually(
        [&] {
            return DesktopQuestionClient::lookupInEditor(sockets, thread, callID, clock, {}) ==
                   EditorLookup{EditorLookup::Answered{}};
        },
        codexPatience));
    // The answer's turn reaches the editor like any other; the launcher's own request and its
    // reply do not.
    EXPECT_TRUE(editor.notification("turn/completed"));
    for (const nlohmann::json& message : editor.messages)
        EXPECT_FALSE(message.contains("id") && message["id"].is_string()) << message.dump();

    editor.end();
    EXPECT_TRUE(DesktopQuestionClient::editorSockets(bridges).empty());
}

// When the bridge cannot be opened the launcher runs the CLI itself and says why, once.
TEST(RealCodexEditorBridgeTests, WithoutItsSocketTheLauncherStillRunsCodex) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    glim::testing::CodexHome home(asksOnce);
    const std::string launcher = launcherFor(home);
    std::filesystem::create_directories(home.codexHome() + "/glim-questions");
    ::chmod((home.codexHome() + "/glim-questions").c_str(), 0755);
    // The editor's input stays open until Codex has answered, as an editor's does.
    int sides[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sides), 0);
    sys::FileDescriptor editorEnd(sides[0]);
    sys::FileDescriptor launcherEnd(sides[1]);
    const std::string initialize =
        nlohmann::json{{"id", 0},
                       {"method", "initialize"},
                       {"params", {{"clientInfo", {{"name", "vscode"}, {"version", "1"}}}}}}
            .dump() +
        "\n";
    ASSERT_EQ(::send(editorEnd.get(), initialize.data(), initialize.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(initialize.size()));
    sys::ProcessOptions options;
    options.arguments = {launcher, "app-server"};
    options.environment = sys::environmentFrom(home.environment);
    options.workingDirectory = home.work();
    options.input = sys::InputDescriptor{launcherEnd.get()};
    options.timeLimit = codexPatience;
    std::string seen;
    options.outputObserver = [&](std::string_view chunk) {
        seen += chunk;
        if (seen.find(R"("id":0,"result")") != std::string::npos) ::shutdown(editorEnd.get(), SHUT_WR);
    };
    const sys::ProcessResult result = sys::runProcess(options);
    EXPECT_TRUE(result.status.succeeded()) << result.status.description();
    EXPECT_NE(result.standardOutput.find(R"("id":0,"result")"), std::string::npos) << result.standardOutput;
    std::size_t notes = 0;
    for (std::size_t at = result.standardError.find("glim-codex: "); at != std::string::npos;
         at = result.standardError.find("glim-codex: ", at + 1))
        ++notes;
    EXPECT_EQ(notes, 1u) << result.standardError;
    EXPECT_NE(result.standardError.find("is not a folder private to this user"), std::string::npos);
    EXPECT_TRUE(DesktopQuestionClient::editorSockets(home.codexHome() + "/glim-questions").empty());
}

}  // namespace
}  // namespace glim::codex
