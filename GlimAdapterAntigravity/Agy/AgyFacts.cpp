/*
 * Finds out agy's version and model list by running it, and keeps the answer in a small JSON file.
 * A load computes the executable's identity key, accepts the saved record if the key matches and
 * the facts are settled or recent, and otherwise probes and saves. The file serves only as a
 * cache: trouble reading it leads to a probe, and trouble writing it is ignored. Model lists are
 * kept only for a version that the runner supports.
 */
#include "GlimAdapterAntigravity/Agy/AgyFacts.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GlimAdapterAntigravity/Agy/AgyRunner.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::agy {

namespace {

constexpr std::size_t probeOutputLimit = 262'144;
constexpr std::size_t savedFileLimit = 1024 * 1024;

// Gives the saved key with its facts, leaving the caller to compare the key. The version may be
// missing, but a missing key, model list or check time throws inside and makes the whole record
// absent. The check time means something only when a value is returned.
std::optional<std::pair<std::string, AgyFacts>> readSaved(const std::string& path, double& checkedAt) {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::refuse);
    if (!file) return std::nullopt;
    const std::optional<std::string> bytes = file->readAll(savedFileLimit);
    if (!bytes) return std::nullopt;
    try {
        const nlohmann::json saved = json::parseJson(*bytes);
        AgyFacts facts;
        const nlohmann::json& stored = saved.at("facts");
        if (stored.contains("version")) facts.version = stored.at("version").get<std::string>();
        facts.models = stored.at("models").get<std::vector<std::string>>();
        // Names from the file must pass the same check as names parsed from agy's output; a single
        // bad one discards the record.
        if (!std::all_of(facts.models.begin(), facts.models.end(), AgyRunner::isValidModel))
            return std::nullopt;
        checkedAt = saved.at("checkedAt").get<double>();
        return std::pair{saved.at("key").get<std::string>(), std::move(facts)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writeSaved(const std::string& path, const std::string& key, const AgyFacts& facts, Date now) {
    nlohmann::ordered_json stored = nlohmann::ordered_json::object();
    // An absent version is left out and not written as null, because readSaved would find the null
    // and fail to read it as a string.
    if (facts.version) stored["version"] = *facts.version;
    stored["models"] = facts.models;
    const nlohmann::ordered_json saved = {
        {"key", key}, {"facts", stored}, {"checkedAt", now.secondsSinceReferenceDate}};
    try {
        sys::createDirectories(path.substr(0, path.find_last_of('/')));
        sys::writeFileAtomically(path, json::writeJson(saved));
    } catch (const std::exception&) {
    }
}

// One probe: empty input, standard error to /dev/null, output capped with a kill on overflow and
// the group killed at the deadline; no shell, no search.
std::optional<std::string> probeRun(const std::string& agy, const std::vector<std::string>& arguments,
                                    const std::map<std::string, std::string>& environment,
                                    std::chrono::milliseconds limit) {
    sys::ProcessOptions options;
    options.arguments = {agy};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = sys::environmentFrom(environment);
    options.input = sys::InputBytes{""};
    options.stdoutLimit = probeOutputLimit;
    options.stdoutOverflow = sys::OutputOverflow::killGroup;
    options.standardError = sys::ErrorOutput::discard;
    options.groupAfterExit = sys::GroupAfterExit::kill;
    options.timeLimit = limit;
    try {
        const sys::ProcessResult result = sys::runProcess(options);
        // Partial output is worthless here: a cut-off model list would look like a complete one,
        // so the result is all or nothing.
        if (result.status != sys::ExitStatus::exited(0) || result.stdoutTruncated || result.timedOut)
            return std::nullopt;
        if (!sys::isValidUtf8(result.standardOutput)) return std::nullopt;
        return result.standardOutput;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Version 1.5.29 is settled even without models, since probe clears the list of an unsupported
// version. Version 1.5.30 with an empty list is not, as the models may have failed to load. A
// version text that parseVersion cannot read is not settled either.
bool AgyFacts::isSettled() const {
    if (!version) return false;
    const std::optional<std::string> number = AgyRunner::parseVersion(*version);
    if (!number) return false;
    const std::optional<CLIRelease> release = CLIRelease::parse(*number);
    if (!release || *release < AgyRunner::minimumVersion()) return true;
    return !models.empty();
}

// Links are resolved first, so pointing a link at another executable changes the key; replacing
// the file in place shows in its inode, size or modification time. Without a key, load probes on
// each call and saves nothing.
std::optional<std::string> AgyFacts::identityKey(const std::string& agy) {
    const std::optional<std::string> resolved = sys::realpathIfAny(agy);
    if (!resolved) return std::nullopt;
    const std::optional<sys::PathInfo> status = sys::statIfAny(*resolved);
    if (!status) return std::nullopt;
    const auto modified = status->modificationTime.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(modified);
    return fmt::format("{}|{}|{}|{}.{}", *resolved, status->inode, status->size, seconds.count(),
                       std::chrono::duration_cast<std::chrono::nanoseconds>(modified - seconds).count());
}

AgyFacts AgyFacts::probe(const std::string& agy, const std::map<std::string, std::string>& environment,
                         double limitSeconds) {
    const auto limit = std::chrono::milliseconds(static_cast<std::int64_t>(limitSeconds * 1000));
    std::optional<std::string> versionOutput;
    std::optional<std::string> modelsOutput;
    {
        // Both tasks write to locals by reference, each to its own, and those are read only after
        // this block has destroyed the tasks. Moving the reads inside the block would race with
        // the probes.
        Task version(
            [&](std::stop_token) { versionOutput = probeRun(agy, {"--version"}, environment, limit); });
        Task models([&](std::stop_token) { modelsOutput = probeRun(agy, {"models"}, environment, limit); });
    }
    AgyFacts facts;
    if (versionOutput) facts.version = AgyRunner::versionSummary(*versionOutput);
    if (modelsOutput) facts.models = AgyRunner::parseModelList(*modelsOutput);
    // A failed version probe counts as unsupported, so the models are dropped then too, even if
    // their own probe succeeded.
    if (!AgyRunner::isSupportedVersion(versionOutput)) facts.models.clear();
    return facts;
}

AgyFacts AgyFacts::load(const std::optional<std::string>& agy,
                        const std::map<std::string, std::string>& environment, const std::string& factsPath,
                        Date now) {
    if (!agy) return {};
    const std::optional<std::string> key = identityKey(*agy);
    if (key) {
        double checkedAt = 0;
        if (auto saved = readSaved(factsPath, checkedAt); saved && saved->first == *key) {
            // Unsettled facts 700 seconds old are probed again, those 300 seconds old are reused,
            // and settled ones are reused at whatever age.
            const double age = now.secondsSinceReferenceDate - checkedAt;
            // A time ahead of now by more than the window would keep unsettled facts for ever.
            const bool recent = age < recentSeconds && age > -recentSeconds;
            if (saved->second.isSettled() || recent) return saved->second;
        }
    }
    AgyFacts facts = probe(*agy, environment, probeSeconds);
    // Unsettled facts are saved as well, so a failing agy is not probed at each start within the
    // 600-second window.
    if (key) writeSaved(factsPath, *key, facts, now);
    return facts;
}

}  // namespace glim::agy
