#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"
#include "GlimSystem/Process/ProcessResult.hpp"

namespace glim {

// One short, tool-free run of a harness tool: explaining a script, writing a Watch letter, reading
// a version. The child is started straight from its path with exactly the given environment, in a
// process group of its own; it gets the input on standard input, its output is collected up to a
// limit, its standard error goes to /dev/null, and whatever is left of its group is killed when the
// run ends, however it ends. One runner serves one run.
class ScriptExplainRunner {
public:
    using OutputObserver = std::function<void(std::string_view)>;

    static constexpr double shortestTimeLimit = 0.01;
    static constexpr double longestTimeLimit = 30;

    // The time limit is clamped to 0.01 … 30 seconds, the output limit to at least one byte.
    ScriptExplainRunner(double timeLimitSeconds, std::size_t maximumOutputBytes);

    // Blocks until the run ends and returns its standard output. The observer, when given, sees every
    // chunk of output as it is read, on this thread, before the size check. Throws CancellationError
    // when the run was cancelled (through cancel() or `stop`), else ScriptExplainError, the first
    // that applies of: timed out, too large, input cut short, a status other than 0, not UTF-8;
    // couldNotStart when the child could not be started.
    std::string run(const std::string& executable, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment, const std::string& input,
                    const OutputObserver& observer = {}, std::stop_token stop = {});

    struct Outputs {
        std::string standardOutput;
        std::string standardError;

        bool operator==(const Outputs&) const = default;
    };

    // As run, for a tool that answers on either stream: standard error is collected too, within
    // the same limit (more is tooLarge), and both must be UTF-8.
    Outputs runKeepingErrors(const std::string& executable, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment, const std::string& input,
                             std::stop_token stop = {});

    // Runs the source's prompt and reads the answer against its segments. Failures of the run pass
    // through; an answer that is not an explanation, whatever the parser said, is invalidResponse.
    ScriptExplanation explain(const std::string& executable, const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment,
                              const ScriptSource& source, std::stop_token stop = {});

    // Ends the run from any thread: its group is killed and run() throws CancellationError. A
    // runner cancelled before it runs starts no child.
    void cancel() { stop_.request_stop(); }

    // The child's working directory; the caller's own when none is set.
    void setWorkingDirectory(std::string directory) { workingDirectory_ = std::move(directory); }

    double timeLimit() const { return timeLimit_; }
    std::size_t maximumOutputBytes() const { return maximumOutputBytes_; }

private:
    sys::ProcessResult execute(const std::string& executable, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment,
                               const std::string& input, const OutputObserver& observer, bool keepErrors,
                               std::stop_token stop);

    std::stop_source stop_;
    double timeLimit_;
    std::size_t maximumOutputBytes_;
    std::optional<std::string> workingDirectory_;
};

}  // namespace glim
