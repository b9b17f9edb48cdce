/*
 * Runs pi against a local probe server with a throwaway profile and throws unless the answers,
 * exit codes and request counts are exactly as expected. The profile is written first, because
 * each run reads its provider, key and default model from there. Then either the explain or the
 * watch path is exercised, and last the directory is searched for saved sessions. The checks build
 * on each other through the server's traffic count and the files in the directory, so their order
 * matters.
 */
#include "GlimAdapterPi/Runs/PiIsolationProbe.hpp"

#include "GlimAdapterPi/Runs/PiModel.hpp"
#include "GlimAdapterPi/Runs/PiScriptExplainer.hpp"
#include "GlimAdapterPi/Runs/PiWatchCatalogue.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

namespace glim::pi::PiIsolationProbe {
namespace {

using Environment = PiScriptExplainer::Environment;

constexpr double runTimeLimit = 30;
constexpr std::size_t runOutputLimit = 128'000;
constexpr std::string_view completionsPath = "/v1/chat/completions";
// Runs its arguments as a command and appends the exit code to the output. A silent command that
// exits with 3 gives "\nexit:3", so a failing exit can be compared as text, while the wrapper
// itself ends with the status of printf.
constexpr std::string_view statusWrapper = "\"$@\"; printf '\\nexit:%s' \"$?\"";
constexpr std::string_view letterInput =
    "Write advisory notes.\n{\"ownerPrompt\":\"Synthetic test session\"}";

// Must name the same provider and model id that writeProfile puts into the profile.
const PiModel probeModel{"glim-local", "test"};

// Points the provider at the probe server. The placeholder key written here is the one the traffic
// checks later expect to see in the requests.
void writeProfile(const std::string& profile, const std::string& baseUrl) {
    std::filesystem::create_directories(profile);
    nlohmann::ordered_json models = {{"providers",
                                      {{"glim-local",
                                        {{"baseUrl", baseUrl},
                                         {"api", "openai-completions"},
                                         {"apiKey", std::string(placeholderKey)},
                                         {"models", nlohmann::ordered_json::array({{{"id", "test"}}})}}}}}};
    nlohmann::ordered_json settings = {{"defaultModel", "test"}, {"defaultProvider", "glim-local"}};
    sys::writeFileAtomically(profile + "/models.json", json::writeJson(models));
    sys::writeFileAtomically(profile + "/settings.json", json::writeJson(settings));
}

// Runs the invocation inside the status wrapper; its output must be exactly `expected` when one
// is given.
void wrapped(const std::vector<std::string>& invocation, std::optional<std::string_view> expected,
             const Environment& environment, std::stop_token stop) {
    // With "-c", the argument after the script becomes $0. "pi-check" fills that place so that
    // "$@" starts at the shell that runs the invocation; without it the shell's own path would be
    // swallowed.
    std::vector<std::string> arguments = {"-c", std::string(statusWrapper), "pi-check",
                                          std::string(PiScriptExplainer::shell)};
    arguments.insert(arguments.end(), invocation.begin(), invocation.end());
    const std::string output = ScriptExplainRunner(runTimeLimit, runOutputLimit)
                                   .run(std::string(PiScriptExplainer::shell), arguments, environment,
                                        std::string(letterInput), {}, stop);
    // The comparison covers output and exit code together, so any extra text printed by the run
    // fails it as well.
    if (expected && output != *expected) throw ScriptExplainError::invalidResponse();
}

// Any ".jsonl" file at any depth counts as a saved session. A tree that cannot be read fails with
// the same error, since it cannot be shown to hold none.
void inspectSessions(const std::string& directory) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator entries(directory, error);
    if (error) throw ScriptExplainError::unavailable(std::string(savedSessionText));
    for (; entries != std::filesystem::recursive_directory_iterator(); entries.increment(error)) {
        if (error) throw ScriptExplainError::unavailable(std::string(savedSessionText));
        if (entries->path().extension() == ".jsonl")
            throw ScriptExplainError::unavailable(std::string(savedSessionText));
    }
    // A failed increment turns the iterator into the end iterator and so leaves the loop. Without
    // this test a search that broke off would pass as one that found nothing.
    if (error) throw ScriptExplainError::unavailable(std::string(savedSessionText));
}

// Besides the exact summary, the traffic is checked: after this single run the server must have
// seen 2 requests on the completions path with the placeholder key.
void probeExplain(IsolationProbeServer& server, const std::vector<std::string>& invocation,
                  const Environment& base, std::stop_token stop) {
    const ScriptExplanation explanation = ScriptExplainRunner(runTimeLimit, runOutputLimit)
                                              .explain(std::string(PiScriptExplainer::shell), invocation,
                                                       base, ScriptSource("echo hello", "Shell", true), stop);
    if (explanation.summary != "Prints hello.") throw ScriptExplainError::invalidResponse();
    server.verifyTraffic(2, std::string(completionsPath), std::string(placeholderKey));
}

// Walks through the watch runs in a fixed order. The expected request count goes from 0 after the
// listing to 1 and 2 after the two accepted letters, and must still be 2 after the three runs that
// may not reach the server.
void probeWatch(IsolationProbeServer& server, const std::string& directory, const std::string& executable,
                const CLIRelease& release, const std::string& baseUrl,
                const std::vector<std::string>& invocation, const Environment& base, std::stop_token stop) {
    Environment listing = base;
    listing["GLIM_WATCH_DESCRIBE"] = "1";
    // No model is passed, so the selected entry has to come from the defaults in the profile's
    // settings.json. The endpoint is compared too, because the name alone would not show where
    // requests go.
    const std::vector<std::string> listingInvocation = PiScriptExplainer::runArguments(
        executable, directory, std::nullopt, PiScriptExplainer::Purpose::listing, release);
    const PiWatchCatalogue catalogue = PiWatchCatalogue::decode(
        ScriptExplainRunner(runTimeLimit, runOutputLimit)
            .run(std::string(PiScriptExplainer::shell), listingInvocation, listing, "", {}, stop));
    if (!catalogue.selected || catalogue.selected->name != probeModel.name() ||
        catalogue.selected->endpoint != baseUrl)
        throw ScriptExplainError::invalidResponse();
    // Describing the models must not send a request. Checking this now also gives the later counts
    // a known start.
    server.verifyTraffic(0);

    Environment letter = base;
    letter["GLIM_WATCH_PROVIDER"] = probeModel.provider;
    letter["GLIM_WATCH_MODEL"] = probeModel.id;
    letter["GLIM_WATCH_ENDPOINT"] = baseUrl;
    // The first letter has to reach the server and still end with exit code 3 and no output. The
    // same invocation is repeated next and must then succeed.
    wrapped(invocation, "\nexit:3", letter, stop);
    server.verifyTraffic(1, std::string(completionsPath), std::string(placeholderKey));

    const std::string reply = ScriptExplainRunner(runTimeLimit, runOutputLimit)
                                  .run(std::string(PiScriptExplainer::shell), invocation, letter,
                                       std::string(letterInput), {}, stop);
    const auto findings = json::required<nlohmann::json>(json::parseJson(reply), "findings");
    // The type is tested before emptiness because an empty object is empty() as well:
    // {"findings":{}} has to fail, and only {"findings":[]} passes.
    if (!findings.is_array()) throw DecodingError::typeMismatch("array", "findings");
    if (!findings.empty()) throw ScriptExplainError::invalidResponse();
    server.verifyTraffic(2, std::string(completionsPath), std::string(placeholderKey));

    // Each refused run differs from the accepted letter in one variable, so exit code 2 can be
    // traced to that variable. Their traffic is checked once, at the end.
    Environment wrongEndpoint = letter;
    wrongEndpoint["GLIM_WATCH_ENDPOINT"] = baseUrl + "/other";
    wrapped(invocation, "\nexit:2", wrongEndpoint, stop);
    Environment wrongModel = letter;
    wrongModel["GLIM_WATCH_MODEL"] = "another-model";
    wrapped(invocation, "\nexit:2", wrongModel, stop);

    // Without the extension file the run may end in any way, hence no expected output, but it may
    // not send a request. This has to stay last, since the earlier runs need the file.
    std::filesystem::remove(std::filesystem::path(directory) / PiScriptExplainer::extensionFileName);
    wrapped(invocation, std::nullopt, letter, stop);
    server.verifyTraffic(2, std::string(completionsPath), std::string(placeholderKey));
}

}  // namespace

// Throws on the first check that fails and returns normally only when all have passed. Any purpose
// other than explain takes the watch path.
void run(IsolationProbeServer& server, const std::string& directory, const std::string& path,
         const std::string& executable, const CLIRelease& release, IsolationPurpose purpose,
         std::stop_token stop) {
    // Ends in "/v1" so that a chat request arrives at completionsPath. The same string serves as
    // the endpoint the watch runs must match exactly.
    const std::string baseUrl = server.url() + "/v1";
    const std::string profile = directory + "/profile";
    writeProfile(profile, baseUrl);
    // HOME and the agent directory both lie inside `directory`, so session files that pi saves
    // under either are found by the search at the end.
    const Environment base = {{"PATH", path},
                              {"HOME", directory},
                              {"PI_CODING_AGENT_DIR", profile},
                              {"PI_TELEMETRY", "0"},
                              {std::string(WatchLetterRequest::internalRunVariable), "1"}};
    const PiScriptExplainer::Purpose runPurpose = purpose == IsolationPurpose::explain
                                                      ? PiScriptExplainer::Purpose::explain
                                                      : PiScriptExplainer::Purpose::watch;
    const std::vector<std::string> invocation =
        PiScriptExplainer::runArguments(executable, directory, probeModel, runPurpose, release);
    if (purpose == IsolationPurpose::explain) {
        probeExplain(server, invocation, base, stop);
    } else {
        probeWatch(server, directory, executable, release, baseUrl, invocation, base, stop);
    }
    // Must follow the runs, as a session file could be written by any of them.
    inspectSessions(directory);
}

}  // namespace glim::pi::PiIsolationProbe
