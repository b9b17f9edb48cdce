/*
 * Turns a session's observations into a prompt, runs a watcher executable on it and checks the
 * reply before making a letter of it. write() is the whole path: prompt() refuses missing or
 * oversized evidence, the runner gets the text as input, and parseReply() accepts or rejects the
 * output as a whole. The model supplies only a title, a reason and an evidence number per finding;
 * location and teammate are copied from the numbered observation.
 */
#include "GlimCore/Watch/WatchLetterRequest.hpp"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimCore/Text/TidiedText.hpp"
#include "GlimCore/Watch/WatchLetterPayload.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim {
namespace {

using Observation = WatchLetterRequest::Observation;

// A finding as the model sent it, not yet checked. evidenceID is the 1-based record id from the
// payload.
struct ReplyFinding {
    std::string title;
    std::string why;
    std::int64_t evidenceID = 0;
};

std::vector<ReplyFinding> replyFindings(std::string_view reply) {
    try {
        const nlohmann::json document = json::parseJson(reply);
        const auto findings = json::required<std::vector<nlohmann::json>>(document, "findings");
        std::vector<ReplyFinding> result;
        result.reserve(findings.size());
        for (const nlohmann::json& finding : findings) {
            result.push_back(ReplyFinding{.title = json::required<std::string>(finding, "title"),
                                          .why = json::required<std::string>(finding, "why"),
                                          .evidenceID = json::required<std::int64_t>(finding, "evidenceID")});
        }
        return result;
    } catch (const DecodingError&) {
        // One finding with a missing or mistyped field is enough to fail the whole reply.
        throw WatchLetterRequestFailure::invalidResponse();
    }
}

WatchLetter::Finding letterFinding(const ReplyFinding& finding,
                                   const std::vector<Observation>& observations) {
    const auto invalid = WatchLetterRequestFailure::invalidResponse;
    // Tested before the id is used as an index: with 3 observations, 1 to 3 pass while 0 and 4
    // fail. The lower bound comes first, so a negative id never reaches the unsigned cast.
    if (finding.evidenceID < 1 || static_cast<std::uint64_t>(finding.evidenceID) > observations.size())
        throw invalid();
    // The limits count graphemes, not bytes, and apply to the raw text, so tidying cannot bring an
    // overlong one under the limit.
    if (sys::graphemeCount(finding.title) > WatchLetterRequest::titleLimit ||
        sys::graphemeCount(finding.why) > WatchLetterRequest::whyLimit)
        throw invalid();
    std::string title = tidiedText(finding.title);
    std::string why = tidiedText(finding.why);
    // Checked after tidying, which may leave nothing of a text that was not empty before.
    if (title.empty() || why.empty()) throw invalid();
    const Observation& observation = observations[static_cast<std::size_t>(finding.evidenceID - 1)];
    // Prompts and empty observations are numbered in the payload too, but a finding may not rest
    // on them.
    if (observation.kind == Observation::Kind::prompt || observation.text.empty()) throw invalid();
    return WatchLetter::Finding{.title = std::move(title),
                                .why = std::move(why),
                                .location = observation.location,
                                .teammate = observation.teammate};
}

}  // namespace

std::string WatchLetterRequest::prompt(const std::optional<std::string>& handoff) const {
    if (sys::trimmed(ownerPrompt).empty()) throw WatchLetterRequestFailure::missingEvidence();
    const bool hasActivity =
        std::any_of(observations.begin(), observations.end(), [](const Observation& observation) {
            // The same test letterFinding() applies to cited evidence, so a prompt is built only
            // if at least one record can be cited.
            return observation.kind != Observation::Kind::prompt && !observation.text.empty();
        });
    if (!hasActivity) throw WatchLetterRequestFailure::missingEvidence();
    const std::string payload = encodedPayload(*this, handoff);
    // Measures the encoded payload in bytes; the instruction added below is not part of the limit.
    if (payload.size() > inputLimit) throw WatchLetterRequestFailure::evidenceTooLarge();
    std::string text(instruction);
    text += payload;
    return text;
}

void WatchLetterRequest::checkPrompt(const std::optional<std::string>& handoff) const {
    // Builds the full text and drops it, so it throws exactly where prompt() would.
    prompt(handoff);
}

WatchLetter WatchLetterRequest::parseReply(std::string_view reply, const HarnessIdentity& watcher,
                                           const std::optional<std::string>& model) const {
    // Bounds the reply in bytes before any parsing is done.
    if (reply.size() > replyLimit) throw WatchLetterRequestFailure::invalidResponse();
    const std::vector<ReplyFinding> replied = replyFindings(reply);
    if (replied.size() > maximumFindings) throw WatchLetterRequestFailure::invalidResponse();
    WatchLetter letter{.watcher = watcher,
                       .session = session,
                       .completedAt = completedAt,
                       .findings = {},
                       .model = model,
                       .evidenceLimits = std::nullopt,
                       .workingDirectory = workingDirectory};
    // An exception from one finding discards the letter, so no partial letter is returned. An
    // empty findings list is valid.
    for (const ReplyFinding& finding : replied)
        letter.findings.push_back(letterFinding(finding, observations));
    // An empty list is stored as no value, so the letter has one way to say there were no limits.
    if (!evidenceLimits.empty()) letter.evidenceLimits = evidenceLimits;
    return letter;
}

WatchLetter WatchLetterRequest::write(const HarnessIdentity& watcher, const std::string& executable,
                                      const std::vector<std::string>& arguments,
                                      std::map<std::string, std::string> environment,
                                      const std::optional<std::string>& handoff,
                                      const std::optional<std::string>& model, double timeLimitSeconds,
                                      std::stop_token stop) const {
    // Changes this call's own copy of the map and replaces any value the caller had set for the
    // variable.
    environment[std::string(internalRunVariable)] = "1";
    // Built before the runner, so unfit evidence throws before anything is started.
    const std::string input = prompt(handoff);
    ScriptExplainRunner runner(timeLimitSeconds, replyLimit);
    const std::string reply = runner.run(executable, arguments, environment, input, {}, std::move(stop));
    return parseReply(reply, watcher, model);
}

// These spellings go into the payload and are what parseObservationKind() accepts.
std::string_view toString(WatchLetterRequest::Observation::Kind kind) {
    using Kind = WatchLetterRequest::Observation::Kind;
    switch (kind) {
        case Kind::prompt:
            return "prompt";
        case Kind::command:
            return "command";
        case Kind::commandResult:
            return "commandResult";
        case Kind::change:
            return "change";
        case Kind::changeResult:
            return "changeResult";
    }
    return "prompt";
}

std::optional<WatchLetterRequest::Observation::Kind> parseObservationKind(std::string_view rawValue) {
    // Compares against toString(), so the spellings live in one place. Matching is exact:
    // "command" is found, "Command" gives nullopt.
    for (WatchLetterRequest::Observation::Kind kind : allObservationKinds) {
        if (toString(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

}  // namespace glim
