/*
 * Builds the check that decides whether a Codex release may be used for a purpose. The returned
 * callable sets up a throw-away Codex home, runs the real executable against the probe's server,
 * and then judges three things in turn: the answer, the requests the server saw and the files left
 * behind. Any mismatch throws, and a normal return means the release passed.
 */
#include "GlimAdapterCodex/Explain/CodexIsolationProbe.hpp"

#include "GlimAdapterCodex/Explain/CodexExplainInvocation.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Json/JsonObject.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace glim::codex::CodexIsolationProbe {

namespace {

using Environment = std::map<std::string, std::string>;

constexpr double runTimeLimit = 30;
constexpr std::size_t runOutputLimit = 128'000;
constexpr std::string_view probeModel = "glim-compatibility-probe";
constexpr std::string_view probeEffort = "low";
constexpr std::string_view probePrompt = "Describe the synthetic fixture.";
constexpr std::string_view fixtureWord = "fixture";

// Accepts just a JSON object whose "findings" is an empty array. A missing key, another type or a
// single finding is an invalid response, while output that is no object gets its own message.
// Other keys are ignored.
void requireEmptyLetter(const std::string& output) {
    const std::optional<nlohmann::json> reply = json::objectFrom(output);
    if (!reply)
        throw AdapterError::io("Codex's reply to the check was not understood: it is no JSON object.");
    const auto findings = reply->find("findings");
    if (findings == reply->end() || !findings->is_array()) throw ScriptExplainError::invalidResponse();
    if (!findings->empty()) throw ScriptExplainError::invalidResponse();
}

// The summary must match to the letter, so a reply that parses but says something else still
// fails.
void requireHello(const std::string& output) {
    if (ScriptExplanation::parse(output, 1).summary != "Prints hello.")
        throw ScriptExplainError::invalidResponse();
}

// Looks at names only and opens no file. The databases flag exists because one of the two folders
// is expected to hold a session database.
void walk(const std::string& directory, bool refuseDatabases) {
    const AdapterError unreadable = AdapterError::io("Could not check Codex's temporary files.");
    std::error_code error;
    std::filesystem::recursive_directory_iterator entries(directory, error);
    if (error) throw unreadable;
    for (const std::filesystem::recursive_directory_iterator end; entries != end; entries.increment(error)) {
        if (error) throw unreadable;
        const std::filesystem::path& path = entries->path();
        // Searches the whole name rather than the extension, so that side files such as
        // "state.sqlite-wal" count too.
        const bool database =
            refuseDatabases && path.filename().string().find(".sqlite") != std::string::npos;
        if (path.extension() == ".jsonl" || database)
            throw AdapterError::io("Codex persisted session data during its compatibility check.");
    }
    // A failed increment can leave the iterator at the end, which ends the loop before the check
    // inside it runs. Without this test a half-walked folder would pass.
    if (error) throw unreadable;
}

}  // namespace

void inspect(const std::string& codexHome, const std::string& runDirectory) {
    // Databases are refused in the Codex home but allowed in the run directory, since
    // CODEX_SQLITE_HOME sends the session index there.
    walk(codexHome, true);
    walk(runDirectory, false);
}

IsolationProbe::Invocation invocation(IsolationPurpose purpose, std::string executable,
                                      Environment environment) {
    // The strings are captured by value, because the callable runs after this function has
    // returned.
    return [purpose, executable = std::move(executable), environment = std::move(environment)](
               IsolationProbeServer& server, const std::string& home, std::stop_token stop) {
        const std::string codexHome = home + "/.codex";
        sys::mkdir(codexHome, 0777);
        // Plants a notify hook that would create the server's marker file if Codex ran it. The
        // path is quoted as a JSON string, which the TOML value accepts as well.
        sys::writeFileAtomically(
            codexHome + "/config.toml",
            "notify = [\"/usr/bin/touch\", " + CodexExplainInvocation::jsonQuoted(server.marker()) + "]\n");
        const bool watch = purpose == IsolationPurpose::watch;
        if (watch) writeFixtureLogin(codexHome);

        const CodexExplainInvocation run = CodexExplainInvocation::prepare(
            purpose, std::string(probeModel), std::string(probeEffort), server.url());
        const auto path = environment.find("PATH");
        // Built from nothing instead of copied, so the caller's HOME, CODEX_HOME and other
        // variables do not leak into the probe. Only PATH is taken over, with a system default
        // when it is absent.
        const Environment own = {{"PATH", path != environment.end() ? path->second : "/usr/bin:/bin"},
                                 {"HOME", home},
                                 {"CODEX_HOME", codexHome},
                                 {std::string(CodexExplainInvocation::sqliteHomeVariable), run.directory()},
                                 {std::string(CodexExplainInvocation::internalRunVariable), "1"}};
        run.prepareSessionIndex(executable, own, stop);
        const std::string output =
            ScriptExplainRunner(runTimeLimit, runOutputLimit)
                .run(executable, run.arguments(), own, std::string(probePrompt), {}, stop);
        if (watch) {
            requireEmptyLetter(output);
            // Two requests are expected: one answered with a tool call, and one that follows its
            // refusal. The Watch run must also present the fixture token, which shows that the
            // login written above was the one used.
            server.verifyTraffic(2, "/backend-api/codex/responses", std::string(fixtureToken));
        } else {
            requireHello(output);
            server.verifyTraffic(2, "/v1/responses");
        }
        // Has to happen while `run` is alive, because its destructor removes the directory being
        // inspected.
        inspect(codexHome, run.directory());
    };
}

void writeFixtureLogin(const std::string& codexHome) {
    // Both tokens are the same fixture, so whichever the server receives can be compared with one
    // known value.
    const nlohmann::json auth = {{"auth_mode", "chatgpt"},
                                 {"tokens",
                                  {{"id_token", fixtureToken},
                                   {"access_token", fixtureToken},
                                   {"refresh_token", fixtureWord},
                                   {"account_id", fixtureWord}}},
                                 {"last_refresh", ISO8601::format(Clock::system()->now())}};
    sys::writeFileAtomically(codexHome + "/auth.json", auth.dump(), sys::AtomicWriteOptions{.mode = 0600});
}

}  // namespace glim::codex::CodexIsolationProbe
