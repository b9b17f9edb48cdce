#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterAntigravity/Adapter/InternalRuns.hpp"
#include "GlimCore/Adapters/CLIRelease.hpp"

namespace glim::agy {

// One tool-free run of agy answering one prompt with one JSON object. agy works in a run
// directory of its own whose workspace hook denies every tool but "finish", with strict tool
// permission and its sandbox; the streamed reply is refused unless agy reports the requested
// model, strict permission and no tool step that went past the attempt. Every run ends with the
// clean-up of what it leaves: the run directory and agy's record of the conversation.
class AgyRunner {
public:
    using Environment = std::map<std::string, std::string>;
    // Receives the exact input line before agy starts; what it throws ends the run.
    using CheckInput = std::function<void(const std::string& inputLine)>;

    static constexpr std::size_t outputLimit = 128'000;
    static constexpr double versionTimeLimit = 5;
    static constexpr std::size_t modelLength = 128;

    // Finds the run's conversation in agy's output as it streams and registers it at once.
    class Capture {
    public:
        static constexpr std::size_t pendingLimit = 262'144;

        explicit Capture(std::shared_ptr<InternalRuns> internalRuns)
            : internalRuns_(std::move(internalRuns)) {}
        void receive(std::string_view chunk);
        std::optional<std::string> id() const;

    private:
        const std::shared_ptr<InternalRuns> internalRuns_;
        mutable std::mutex mutex_;
        std::string pending_;
        std::optional<std::string> id_;
    };

    struct CleanupReport {
        bool cleanFailed = false;
        bool brainRemains = false;
        bool operator==(const CleanupReport&) const = default;
    };

    AgyRunner(std::string agy, Environment environment, std::string home,
              std::shared_ptr<InternalRuns> internalRuns, double budgetSeconds);

    static const CLIRelease& minimumVersion();
    // "Explain and Watch need agy 1.5.30 or later."
    static std::string versionRequirementMessage();
    static std::optional<std::string> parseVersion(std::string_view output);
    static std::optional<std::string> versionSummary(std::string_view output);
    static bool isSupportedVersion(const std::optional<std::string>& output);
    static std::vector<std::string> parseModelList(std::string_view output);
    static bool isValidModel(std::string_view model);
    // The reply JSON text of a valid stream; ScriptExplainError::invalidResponse otherwise.
    static std::string parseStream(std::string_view output, const std::string& model);
    static bool checkStep(const nlohmann::json& step);
    static std::optional<std::string> conversationID(std::string_view line);
    static bool isConversationID(std::string_view text);
    // The brain folder of a conversation, reached through real directories only.
    static std::optional<std::string> brainDirectory(std::string_view conversation, const std::string& home);
    static std::string removalFailureMessage(const std::string& brainPath);
    // The nineteen arguments of /bin/sh that start agy in the run directory.
    std::vector<std::string> arguments(const std::string& runDirectory, const std::string& model) const;

    // agy --version; ScriptExplainError::unavailable unless it names a supported version.
    std::string checkVersion(std::stop_token stop) const;
    std::string run(const std::string& prompt, const std::string& schema, const std::string& model,
                    const CheckInput& checkInput, std::stop_token stop) const;
    CleanupReport cleanUp(const std::string& runDirectory,
                          const std::optional<std::string>& conversation) const;

    const std::string& executable() const { return agy_; }
    const Environment& environment() const { return environment_; }

private:
    std::string agy_;
    Environment environment_;
    std::string home_;
    std::shared_ptr<InternalRuns> internalRuns_;
    double budget_;
};

}  // namespace glim::agy
