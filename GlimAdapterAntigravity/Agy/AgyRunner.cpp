/*
 * Runs agy once for a prompt, with tools denied, and returns the JSON object it replies with. A
 * run checks the version, makes a scratch directory holding a deny hook, a schema and strict
 * settings, then starts agy there through a shell. While output arrives, a capture picks out the
 * conversation's id and registers it as internal. The finished output is then checked line by line
 * against the expected event order. Whatever happened, the scratch directory and agy's record of
 * the conversation are removed before the result or the failure is passed on.
 */
#include "GlimAdapterAntigravity/Agy/AgyRunner.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Files/UniqueDirectory.hpp"
#include "GlimSystem/Files/WriteAll.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::agy {

namespace {

// The matcher covers tool names other than "finish", spelled out letter by letter without a
// lookahead. "fins" matches through fin([^i].*)? and "finished" through finish.+, while "finish"
// itself fits no branch and so is not denied by this hook.
constexpr std::string_view gateHook =
    R"({"glim-explain-gate":{"PreToolUse":[{"matcher":"^([^f].*|f([^i].*)?|fi([^n].*)?|fin([^i].*)?|fini([^s].*)?|finis([^h].*)?|finish.+)$","hooks":[{"type":"command","command":"./glim-deny","timeout":5}]}]}})";
// Reads its input to the end before answering, so that the process writing to it does not meet a
// closed pipe.
constexpr std::string_view gateScript =
    "#!/bin/sh\ncat >/dev/null 2>&1\nprintf '%s\\n' '{\"decision\":\"deny\",\"reason\":\"Tools are disabled "
    "for this run.\"}'";
constexpr std::string_view strictSettings = R"({"toolPermission":"strict"})";
// The first argument is the run directory; after the shift, "$@" is agy with its options. exec
// puts agy in the shell's place, so no shell stays between the runner and agy.
constexpr std::string_view changeDirectory = R"(cd -- "$1" || exit 1; shift; exec "$@")";
constexpr double cleanTimeLimit = 5;

bool isLineBreak(char32_t scalar) {
    return scalar == U'\n' || scalar == 0x0B || scalar == 0x0C || scalar == U'\r' || scalar == 0x85 ||
           scalar == 0x2028 || scalar == 0x2029;
}

bool isBlank(char32_t scalar) {
    return scalar == U' ' || scalar == U'\t';
}

// Lines split at every line break (CR LF once), empty ones dropped.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    sys::forEachScalar(text, [&](char32_t scalar) {
        if (isLineBreak(scalar)) {
            if (!current.empty()) out.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before it is used
            // again.
            current.clear();
        } else {
            sys::appendUtf8(current, scalar);
        }
    });
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isStrictVersion(std::string_view text) {
    const std::size_t first = text.find('.');
    if (first == std::string_view::npos) return false;
    const std::size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos) return false;
    return isDigits(text.substr(0, first)) && isDigits(text.substr(first + 1, second - first - 1)) &&
           isDigits(text.substr(second + 1));
}

bool isModelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

ScriptExplainError invalid() {
    return ScriptExplainError::invalidResponse();
}

nlohmann::json jsonObject(std::string_view line) {
    std::optional<nlohmann::json> value = json::objectFrom(line);
    if (!value) throw invalid();
    return std::move(*value);
}

// The result refers into the object passed in, so callers keep the parsed line in a named variable
// for as long as they use it. A missing key and a wrong type both count as an invalid response.
const nlohmann::json& member(const nlohmann::json& object, const char* key,
                             bool (nlohmann::json::*isType)() const) {
    const auto found = object.find(key);
    if (found == object.end() || !((*found).*isType)()) throw invalid();
    return *found;
}

std::string text(const nlohmann::json& object, const char* key) {
    return member(object, key, &nlohmann::json::is_string).get<std::string>();
}

void writeNew(const std::string& path, std::string_view contents) {
    // O_EXCL makes an existing path an error instead of overwriting it, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    sys::FileDescriptor fd = sys::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    sys::writeAll(fd.get(), contents, path);
    sys::close(std::move(fd), path);
}

void prepare(const std::string& directory, const std::string& schema) {
    const std::string agents = directory + "/.agents";
    sys::mkdir(agents, 0700);
    writeNew(agents + "/hooks.json", gateHook);
    writeNew(agents + "/glim-deny", gateScript);
    // writeNew creates files without the execute bit, and the hook runs this one as a command.
    sys::chmod(agents + "/glim-deny", 0700);
    writeNew(directory + "/schema.json", schema);
    writeNew(directory + "/settings.json", strictSettings);
}

// Only joins text and checks nothing on disk; removal goes through brainDirectory, which does
// check.
std::string brainPath(const std::string& home, std::string_view conversation) {
    return sys::standardizePath(home) + "/.gemini/antigravity-cli/brain/" + std::string(conversation);
}

}  // namespace

// Chunks may split a line anywhere, so text is kept until its newline arrives: a line sent in two
// halves is read once, whole. Lines without an id are dropped, and after the first id all further
// output is ignored. The size limit is tested before appending, so the buffer can pass it by one
// chunk.
void AgyRunner::Capture::receive(std::string_view chunk) {
    std::lock_guard lock(mutex_);
    if (id_ || pending_.size() >= pendingLimit) return;
    pending_.append(chunk);
    while (!id_) {
        const std::size_t newline = pending_.find('\n');
        if (newline == std::string::npos) return;
        const std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        if (std::optional<std::string> found = conversationID(line)) {
            // Registered while agy is still running, so a lookup in the registry knows the
            // conversation before the run ends. The registry's lock is taken inside this one; that
            // order cannot deadlock, as the registry calls nothing while locked.
            internalRuns_->insert(*found);
            id_ = std::move(found);
        }
    }
}

std::optional<std::string> AgyRunner::Capture::id() const {
    std::lock_guard lock(mutex_);
    return id_;
}

AgyRunner::AgyRunner(std::string agy, Environment environment, std::string home,
                     std::shared_ptr<InternalRuns> internalRuns, double budgetSeconds)
    : agy_(std::move(agy)),
      environment_(std::move(environment)),
      home_(std::move(home)),
      internalRuns_(std::move(internalRuns)),
      budget_(budgetSeconds) {}

const CLIRelease& AgyRunner::minimumVersion() {
    static const CLIRelease minimum = CLIRelease::release(1, 5, 30);
    return minimum;
}

std::string AgyRunner::versionRequirementMessage() {
    return "Explain and Watch need agy " + minimumVersion().description + " or later.";
}

// Looks only at the first word of the first non-empty line: "v1.5.30 (stable)" gives "1.5.30", but
// "agy 1.5.30" gives nothing because its first word is "agy".
std::optional<std::string> AgyRunner::parseVersion(std::string_view output) {
    const std::vector<std::string> all = lines(output);
    if (all.empty()) return std::nullopt;
    const std::string first = sys::trimmed(all.front(), isBlank);
    const std::size_t start = first.find_first_not_of(' ');
    if (start == std::string::npos) return std::nullopt;
    std::string piece = first.substr(start, first.find(' ', start) - start);
    if (piece.starts_with('v')) piece.erase(0, 1);
    if (!isStrictVersion(piece)) return std::nullopt;
    return piece;
}

std::optional<std::string> AgyRunner::versionSummary(std::string_view output) {
    if (std::optional<std::string> version = parseVersion(output)) return version;
    const std::vector<std::string> all = lines(output);
    if (all.empty()) return std::nullopt;
    // Text that is no version is still kept for showing, reduced to a cleaned first line;
    // isSettled parses the version again and so does not mistake it for a number.
    std::string summary = sys::trimmed(AntigravityTranscript::sanitizedText(all.front(), 64, false), isBlank);
    if (summary.empty()) return std::nullopt;
    return summary;
}

bool AgyRunner::isSupportedVersion(const std::optional<std::string>& output) {
    if (!output) return false;
    const std::optional<std::string> version = parseVersion(*output);
    if (!version) return false;
    const std::optional<CLIRelease> release = CLIRelease::parse(*version);
    return release && !(*release < minimumVersion());
}

// Takes the first valid name of each line, in order and without repeats. In "- fast-one (default)"
// the lone dash trims to nothing and is passed over, then "fast-one" is kept and the rest of the
// line skipped. A heading such as "Available models:" yields nothing, because neither word has a
// hyphen.
std::vector<std::string> AgyRunner::parseModelList(std::string_view output) {
    std::vector<std::string> models;
    const auto trimmedPiece = [](const std::string& piece) {
        return sys::trimmed(piece, [](char32_t scalar) {
            return scalar == U'-' || scalar == U'*' || scalar == 0x2022 || scalar == U',' || scalar == U':' ||
                   scalar == U'(' || scalar == U')' || scalar == U'[' || scalar == U']';
        });
    };
    for (const std::string& line : lines(output)) {
        std::size_t at = 0;
        while (at < line.size()) {
            const std::size_t start = line.find_first_not_of(" \t", at);
            if (start == std::string::npos) break;
            const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
            at = end;
            const std::string piece = trimmedPiece(line.substr(start, end - start));
            if (!isValidModel(piece)) continue;
            if (std::find(models.begin(), models.end(), piece) == models.end()) models.push_back(piece);
            // Leaves the line after its first valid name even when that name was a repeat, so
            // later words are not taken for models.
            break;
        }
    }
    return models;
}

// At least one inner hyphen is required, which tells a model name from an ordinary word: "a-b"
// passes, while "ab", "a--b" and "a-" do not. A leading hyphen is refused, so the name cannot look
// like an option on the command line.
bool AgyRunner::isValidModel(std::string_view model) {
    if (model.empty() || model.size() > modelLength || model.front() == '-' || model.back() == '-')
        return false;
    if (model.find('-') == std::string_view::npos || model.find("--") != std::string_view::npos) return false;
    return std::all_of(model.begin(), model.end(), [](char c) { return c == '-' || isModelCharacter(c); });
}

// A tool step is accepted only as ACTIVE or ERROR, so a tool reported in another state makes the
// whole reply invalid. Steps of the other kinds must not name a tool at all.
bool AgyRunner::checkStep(const nlohmann::json& step) {
    const auto type = step.find("step_type");
    if (type == step.end() || !type->is_string()) return false;
    const std::string kind = type->get<std::string>();
    if (kind != "user_input" && kind != "agent_response" && kind != "tool" && kind != "finish") return false;
    if (kind != "tool") return !step.contains("tool_name");
    const auto state = step.find("state");
    return state != step.end() && state->is_string() && (*state == "ACTIVE" || *state == "ERROR");
}

// Expects an init event, then only step updates, then a result, all for one conversation. Any
// departure throws, so a reply is returned only from a stream that was understood in full.
std::string AgyRunner::parseStream(std::string_view output, const std::string& model) {
    std::vector<std::string> all;
    for (const std::string& line : lines(output)) {
        std::string trimmed = sys::trimmed(line, isBlank);
        if (!trimmed.empty()) all.push_back(std::move(trimmed));
    }
    if (all.size() < 2) throw invalid();
    const nlohmann::json init = jsonObject(all.front());
    if (text(init, "event") != "init") throw invalid();
    const std::string conversation = text(init, "conversation_id");
    const nlohmann::json& settings = member(init, "init", &nlohmann::json::is_object);
    // agy has to report back the model asked for and the strict mode; otherwise the options given
    // to it did not take effect and the reply is refused.
    if (text(settings, "model") != model || text(settings, "permission_mode") != "strict") throw invalid();
    // With just an init and a result there is nothing between them and the loop does not run.
    for (std::size_t index = 1; index + 1 < all.size(); ++index) {
        const nlohmann::json update = jsonObject(all[index]);
        if (text(update, "event") != "step_update") throw invalid();
        const nlohmann::json& step = member(update, "step_update", &nlohmann::json::is_object);
        if (text(step, "conversation_id") != conversation || !checkStep(step)) throw invalid();
    }
    const nlohmann::json last = jsonObject(all.back());
    if (text(last, "event") != "result") throw invalid();
    const nlohmann::json& result = member(last, "result", &nlohmann::json::is_object);
    if (text(result, "conversation_id") != conversation || text(result, "status") != "SUCCESS")
        throw invalid();
    // Structured output wins over the response text. If the key is there but holds something else
    // than an object, null included, the reply is invalid and the text is not tried.
    if (const auto structured = result.find("structured_output"); structured != result.end()) {
        if (!structured->is_object()) throw invalid();
        return json::writeJson(*structured, json::JsonStyle{.keyOrder = json::KeyOrder::sorted});
    }
    std::optional<std::string> reply;
    // The last non-blank line is the reply, so prose before it is tolerated.
    for (const std::string& line : lines(text(result, "response"))) {
        std::string trimmed = sys::trimmed(line);
        if (!trimmed.empty()) reply = std::move(trimmed);
    }
    if (!reply) throw invalid();
    // Called only for its throw: the line must parse as an object, but is returned as agy wrote
    // it.
    jsonObject(*reply);
    return *reply;
}

// Looks at the top level first, then inside the two nested objects. The text found is not checked
// for shape here; cleanUp does that before using it in a command or a removal.
std::optional<std::string> AgyRunner::conversationID(std::string_view line) {
    const std::optional<nlohmann::json> value = json::objectFrom(line);
    if (!value) return std::nullopt;
    if (const auto top = value->find("conversation_id"); top != value->end() && top->is_string())
        return top->get<std::string>();
    for (const char* inner : {"step_update", "result"}) {
        const auto found = value->find(inner);
        if (found == value->end() || !found->is_object()) continue;
        const auto id = found->find("conversation_id");
        if (id != found->end() && id->is_string()) return id->get<std::string>();
    }
    return std::nullopt;
}

// Accepts the 36-character UUID layout, with hyphens at 8, 13, 18 and 23 and hex digits elsewhere.
// An accepted id therefore contains no slash or dot and does not begin with a hyphen, which lets
// it serve as a path component and a command argument.
bool AgyRunner::isConversationID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash != (c == '-')) return false;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Checks each component below the home directory with lstat, so a symbolic link at any of them
// gives nothing and the later removal is not led elsewhere. An accepted path is one of real
// directories from there down.
std::optional<std::string> AgyRunner::brainDirectory(std::string_view conversation, const std::string& home) {
    if (!isConversationID(conversation)) return std::nullopt;
    std::string path = sys::standardizePath(home);
    for (std::string_view component : {std::string_view(".gemini"), std::string_view("antigravity-cli"),
                                       std::string_view("brain"), conversation}) {
        path += "/";
        path += component;
        try {
            const std::optional<sys::PathInfo> info = sys::lstat(path);
            if (!info || info->type != sys::FileType::directory) return std::nullopt;
        } catch (const sys::SystemError&) {
            return std::nullopt;
        }
    }
    return path;
}

std::string AgyRunner::removalFailureMessage(const std::string& brainPath) {
    return "Glimagents could not remove agy's record of this run at " + brainPath +
           ". Remove it by hand; nothing else was changed.";
}

// The first four entries belong to the shell: the script, "glim-agy" as its $0, and the run
// directory as $1. The -p text is empty because the prompt travels as a JSON event on standard
// input.
std::vector<std::string> AgyRunner::arguments(const std::string& runDirectory,
                                              const std::string& model) const {
    return {"-c",
            std::string(changeDirectory),
            "glim-agy",
            runDirectory,
            agy_,
            "--input-format",
            "stream-json",
            "--output-format",
            "stream-json",
            "--json-schema",
            runDirectory + "/schema.json",
            "--model",
            model,
            "--settings",
            runDirectory + "/settings.json",
            "--disable-slash-commands",
            "--sandbox",
            "-p",
            ""};
}

std::string AgyRunner::checkVersion(std::stop_token stop) const {
    std::string output;
    try {
        ScriptExplainRunner runner(versionTimeLimit, outputLimit);
        output = runner.run(agy_, {"--version"}, environment_, "", {}, stop);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (const std::exception&) {
        throw ScriptExplainError::unavailable(versionRequirementMessage());
    }
    const std::optional<std::string> version = parseVersion(output);
    if (!version || !isSupportedVersion(output))
        throw ScriptExplainError::unavailable(versionRequirementMessage());
    return *version;
}

// Throws on every failure, but once the scratch directory exists a failure is held until cleanup
// is done. The model is checked before any process starts.
std::string AgyRunner::run(const std::string& prompt, const std::string& schema, const std::string& model,
                           const CheckInput& checkInput, std::stop_token stop) const {
    if (!isValidModel(model)) throw ScriptExplainError::invalidResponse();
    // Taken before the version check, so that check counts against the budget: with a budget of 60
    // seconds and 4 used, agy gets 56.
    const auto started = std::chrono::steady_clock::now();
    checkVersion(stop);
    if (stop.stop_requested()) throw CancellationError();
    std::string directory;
    try {
        directory = sys::makeUniqueDirectory(internalRuns_->scratchPrefix());
    } catch (const sys::SystemError&) {
        throw AdapterError::io("Could not prepare the agy run.");
    }
    // Recorded before agy starts there, so the directory is already known as this process's own
    // when the run appears.
    internalRuns_->recordDirectory(directory);
    Capture capture(internalRuns_);

    std::exception_ptr failure;
    std::string reply;
    try {
        prepare(directory, schema);
        const double remaining =
            budget_ - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (remaining <= 0) throw ScriptExplainError::timedOut(budget_);
        const std::string input =
            json::writeJson(nlohmann::json{{"event", "user"}, {"message", {{"content", prompt}}}},
                            json::JsonStyle{.keyOrder = json::KeyOrder::sorted}) +
            "\n";
        // Sees the exact bytes agy will be sent, newline included, and a throw from it ends the
        // run before agy gets the prompt.
        if (checkInput) checkInput(input);
        ScriptExplainRunner runner(remaining, outputLimit);
        const std::string output = runner.run(
            "/bin/sh", arguments(directory, model), environment_, input,
            [&capture](std::string_view chunk) { capture.receive(chunk); }, stop);
        reply = parseStream(output, model);
    } catch (...) {
        failure = std::current_exception();
    }
    // On this thread and outside the caller's cancellation, so a cancelled run still cleans up.
    const CleanupReport report = cleanUp(directory, capture.id());
    // Outranks the run's own failure, and even a good reply, because the user has to remove the
    // record by hand.
    if (report.brainRemains) {
        throw ScriptExplainError::unavailable(
            removalFailureMessage(brainPath(home_, capture.id().value_or(""))));
    }
    if (failure) std::rethrow_exception(failure);
    return reply;
}

// Works through the steps in order and lets no failed step stop the next. The report tells what is
// left over.
AgyRunner::CleanupReport AgyRunner::cleanUp(const std::string& runDirectory,
                                            const std::optional<std::string>& conversation) const {
    if (conversation) internalRuns_->insert(*conversation);
    try {
        sys::removeTree(runDirectory);
    } catch (const std::exception&) {
    }
    // An id of another shape goes no further, so it reaches neither agy's command line nor a path
    // to be removed.
    if (!conversation || !isConversationID(*conversation)) return {};
    CleanupReport report;
    try {
        // Has its own 5-second limit and gets no stop token, so a spent budget or a cancelled run
        // does not cut it short.
        ScriptExplainRunner runner(cleanTimeLimit, outputLimit);
        runner.run(agy_, {"conversations", "clean", "-y", *conversation}, environment_, "");
    } catch (const std::exception& error) {
        sys::Log("antigravity")
            .warning("agy conversations clean failed for {}: {}", *conversation, error.what());
        report.cleanFailed = true;
    }
    // Tried whether or not agy's own clean succeeded, to remove what it may have left behind.
    if (const std::optional<std::string> brain = brainDirectory(*conversation, home_)) {
        try {
            sys::removeTree(*brain);
        } catch (const std::exception&) {
        }
    }
    try {
        // What counts is whether anything is still at the path, not which step failed. When even
        // that cannot be determined, the record is reported as remaining.
        report.brainRemains = sys::lstat(brainPath(home_, *conversation)).has_value();
    } catch (const sys::SystemError&) {
        report.brainRemains = true;
    }
    return report;
}

}  // namespace glim::agy
