/*
 * Runs a harness executable with the prompt as its input and returns its output or throws. run,
 * runKeepingErrors and, through run, explain all go through execute, which sets the limits, starts
 * the process, waits and turns the result into one error. A run can be stopped by the caller's
 * token or by the runner's own stop source, and both end in CancellationError.
 */
#include "GlimCore/Explain/ScriptExplainRunner.hpp"

#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace glim {

// NaN is replaced before the clamp, because its comparisons are all false and std::clamp would
// hand it back unchanged.
ScriptExplainRunner::ScriptExplainRunner(double timeLimitSeconds, std::size_t maximumOutputBytes)
    : timeLimit_(std::clamp(std::isnan(timeLimitSeconds) ? shortestTimeLimit : timeLimitSeconds,
                            shortestTimeLimit, longestTimeLimit)),
      maximumOutputBytes_(std::max<std::size_t>(maximumOutputBytes, 1)) {}

sys::ProcessResult ScriptExplainRunner::execute(const std::string& executable,
                                                const std::vector<std::string>& arguments,
                                                const std::map<std::string, std::string>& environment,
                                                const std::string& input, const OutputObserver& observer,
                                                bool keepErrors, std::stop_token stop) {
    // Joins the caller's token to the runner's source, so the wait needs to watch only one. If the
    // token is already stopped, the callback runs during construction and the next check throws
    // before a process starts.
    std::stop_callback forward(stop, [this] { stop_.request_stop(); });
    if (stop_.stop_requested()) throw CancellationError();

    sys::ProcessOptions options;
    options.arguments.reserve(arguments.size() + 1);
    // The argument list begins with the program itself, as argv[0] does by convention.
    options.arguments.push_back(executable);
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = sys::environmentFrom(environment);
    options.lookup = sys::ExecutableLookup::exactPath;
    if (workingDirectory_) options.workingDirectory = *workingDirectory_;
    options.input = sys::InputBytes{input};
    options.stdoutLimit = maximumOutputBytes_;
    options.stdoutOverflow = sys::OutputOverflow::killGroup;
    options.stderrLimit = maximumOutputBytes_;
    options.standardError = keepErrors ? sys::ErrorOutput::collect : sys::ErrorOutput::discard;
    options.groupAfterExit = sys::GroupAfterExit::kill;
    options.outputObserver = observer;
    // Rounded up so that the wait is never shorter than the limit: 1.0004 seconds become 1001
    // milliseconds.
    options.timeLimit =
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(timeLimit_));

    // The optional lets the process outlive the try block, so an error thrown while waiting is not
    // reported as a failed start.
    std::optional<sys::Process> process;
    try {
        process.emplace(sys::Process::start(options));
    } catch (const sys::ProcessStartError&) {
        throw ScriptExplainError::couldNotStart();
    } catch (const sys::SystemError&) {
        throw ScriptExplainError::couldNotStart();
    }
    const sys::ProcessResult result = process->wait(stop_.get_token());

    // The order picks the cause over its effects. A child killed for a stop, a time limit or too
    // much output also ends without success, so the exit status is tested after them, or such runs
    // would be reported as failed.
    if (result.cancelled || stop_.stop_requested()) throw CancellationError();
    if (result.timedOut) throw ScriptExplainError::timedOut(timeLimit_);
    if (result.stdoutTruncated || result.stderrTruncated) throw ScriptExplainError::tooLarge();
    if (result.inputIncomplete) throw ScriptExplainError::inputClosed();
    if (!result.status.succeeded()) throw ScriptExplainError::failed();
    if (!sys::isValidUtf8(result.standardOutput) || !sys::isValidUtf8(result.standardError))
        throw ScriptExplainError::notText();
    return result;
}

std::string ScriptExplainRunner::run(const std::string& executable, const std::vector<std::string>& arguments,
                                     const std::map<std::string, std::string>& environment,
                                     const std::string& input, const OutputObserver& observer,
                                     std::stop_token stop) {
    return execute(executable, arguments, environment, input, observer, false, stop).standardOutput;
}

// Passes an empty observer, so the output reaches the caller only once the run has ended.
ScriptExplainRunner::Outputs ScriptExplainRunner::runKeepingErrors(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& environment, const std::string& input, std::stop_token stop) {
    sys::ProcessResult result = execute(executable, arguments, environment, input, {}, true, stop);
    return {std::move(result.standardOutput), std::move(result.standardError)};
}

ScriptExplanation ScriptExplainRunner::explain(const std::string& executable,
                                               const std::vector<std::string>& arguments,
                                               const std::map<std::string, std::string>& environment,
                                               const ScriptSource& source, std::stop_token stop) {
    // Kept outside the try so that a timeout or failed run keeps its own kind; only errors from
    // parsing become invalidResponse.
    const std::string answer = run(executable, arguments, environment, source.explainPrompt(), {}, stop);
    try {
        return ScriptExplanation::parse(answer, source.segmentTexts().size());
    } catch (const Error&) {
        throw ScriptExplainError::invalidResponse();
    }
}

}  // namespace glim
