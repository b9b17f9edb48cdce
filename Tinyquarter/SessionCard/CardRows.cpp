/*
 * Builds the labelled rows of a session card from the inputs derived beforehand. cardRows sets
 * their order: title, state, signal, telemetry, folder and start time come first, then the tool,
 * recent output, anything waited on, errors, recovery, the resume command and the identifier.
 * Helpers return rows, an optional row or append to the list, so a part with nothing to say takes
 * no space. State-dependent rows follow the shown state, and the agent's own state is consulted
 * only to tell what a stalled session last claimed.
 */
#include "GlimSystem/Files/Paths.hpp"
#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/ActivityText/ShortenedTitle.hpp"
#include "Tinyquarter/SessionCard/AnswerPlace.hpp"
#include "Tinyquarter/SessionCard/CardInputs.hpp"
#include "Tinyquarter/SessionCard/CardText.hpp"

#include <fmt/format.h>

#include <cmath>

#include <QDateTime>
#include <QLocale>

namespace glim::app {
namespace {

using Row = SessionCard::Row;
using Tone = SessionCard::Tone;

// The separator is held back while the result is still empty, so a single part stands alone and no
// parts give an empty string.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " \u00b7 ") + part;
    return out;
}

std::string ago(double seconds) {
    return compactDurationText(seconds) + " ago";
}

// A shell tool running a command the classifier cannot place is still a command at work: it is
// named by the command it runs.
std::optional<std::string> runningWords(glim::Activity activity, const std::optional<ToolCall>& call) {
    // Nullopt leaves the wording to the caller, which then falls back to the activity's own name
    // or a fixed text.
    if (activity != glim::Activity::unclassified || !call || !call->shellCommand) return std::nullopt;
    const std::string shown = shortenedTitle(*call->shellCommand);
    // A command that shortens to nothing but blanks would show as an empty pair of backquotes.
    if (shown.find_first_not_of(" \t\n") == std::string::npos) return std::nullopt;
    return "running `" + shown + "`";
}

// std::visit picks the overload of Line that fits the shown state. A new state alternative needs
// an overload here, or the visit does not compile.
Row stateRow(const CardInputs& in) {
    struct Line {
        const CardInputs& in;
        Row operator()(const AgentState::Working& working) const {
            // Compaction is tested first, so it hides whatever tool the session is using
            // meanwhile.
            if (in.agent.compaction)
                return {"state", "compacting context \u00b7 " + in.agent.compaction->trigger.label()};
            if (const auto words = runningWords(working.activity, in.agent.currentCall))
                return {"state", "working \u00b7 " + *words};
            // Reached for an unclassified activity with no call, no shell command or a blank one.
            if (working.activity == glim::Activity::unclassified)
                return {"state", "working \u00b7 tool not recognised"};
            return {"state", "working \u00b7 " + std::string(toString(working.activity))};
        }
        Row operator()(const AgentState::Blocked& blocked) const {
            const std::string wait = "waiting " + compactDurationText(blocked.request.waitTime(in.now));
            return {"state", (blocked.request.isInput() ? "asking \u00b7 " : "blocked \u00b7 ") + wait,
                    Tone::warning};
        }
        Row operator()(const AgentState::Errored& errored) const {
            return {"state", errored.report.inferred ? "errored \u00b7 inferred, not reported" : "errored",
                    Tone::alert};
        }
        Row operator()(const AgentState::Idle&) const {
            // Handled apart because gatedStepsQuestionsText returns an empty string when nothing
            // is owed, which would leave the sentence without its end.
            if (in.agent.owed.isEmpty()) return {"state", "idle \u00b7 waiting for a prompt", Tone::quiet};
            return {"state", "idle \u00b7 went idle owing " + gatedStepsQuestionsText(in.agent.owed),
                    Tone::quiet};
        }
        Row operator()(const AgentState::Unknown&) const {
            if (in.stale && in.agent.compaction) {
                return {"state", "possibly stalled \u00b7 last seen compacting context", Tone::warning};
            }
            // The shown state is unknown here, so the last claim comes from the agent's own state.
            // A session that is not stale, or whose own state is not working either, falls through
            // to the plain unknown row.
            if (const auto* working = std::get_if<AgentState::Working>(&in.agent.state.value);
                in.stale && working) {
                const std::string claimed = runningWords(working->activity, in.agent.currentCall)
                                                .value_or(std::string(toString(working->activity)));
                return {"state", "possibly stalled \u00b7 last claimed " + claimed, Tone::warning};
            }
            return {"state", "unknown \u00b7 observed, but not readable", Tone::quiet};
        }
    };
    return std::visit(Line{in}, in.shown.value);
}

// The age is always given; what the signal was follows only if one is recorded. The harness's
// native name for it is preferred to the normalised one.
Row signalRow(const CardInputs& in) {
    std::string value = ago(in.agent.signalAge(in.now));
    if (const auto& signal = in.agent.lastSignal) {
        value += signal->delivery == Delivery::replayed ? " \u00b7 replayed " : " \u00b7 ";
        value += signal->nativeKind.value_or(signal->normalisedKind);
    }
    return {"signal", value, in.stale ? Tone::warning : Tone::quiet};
}

std::optional<Row> toolRow(const CardInputs& in) {
    if (const auto& call = in.agent.currentCall) {
        std::string value = call->rawName;
        if (call->operation) {
            // An operation that already begins with the tool's name is shown alone: "grep" with
            // "grep -n x" gives "grep -n x", while "shell" with "ls" gives both, parted by a dot.
            value = call->operation->starts_with(call->rawName)
                        ? *call->operation
                        : call->rawName + " \u00b7 " + *call->operation;
        }
        return Row{"tool", value, Tone::code};
    }
    // Without a status nothing is known about the harness, so the row is left out rather than
    // claiming that calls are not reported.
    if (in.status && !in.status->capabilities.reportsToolCalls) {
        return Row{"tool", "not reported by this harness", Tone::quiet};
    }
    return std::nullopt;
}

std::vector<Row> recentOutputRows(const CardInputs& in) {
    // The pointers refer to entries in in.recent, so they hold only as long as that vector is left
    // unchanged.
    std::vector<const OutputEntry*> kept;
    for (const OutputEntry& entry : in.recent) {
        if (entry.kind != OutputEntry::Kind::tool) kept.push_back(&entry);
    }
    std::vector<Row> rows;
    // Shows the last three: with five kept entries, i runs through 2, 3 and 4. The size is
    // compared first because it is unsigned, and 2 - 3 would wrap round to a huge index.
    for (std::size_t i = kept.size() > 3 ? kept.size() - 3 : 0; i < kept.size(); ++i) {
        rows.push_back(
            {kept[i]->kind == OutputEntry::Kind::assistant ? "says" : "output", kept[i]->text, Tone::prose});
    }
    // Looks at all kept entries, not just the three shown, so an assistant message pushed out by
    // later output still prevents the note below.
    const bool said = std::ranges::any_of(
        kept, [](const OutputEntry* e) { return e->kind == OutputEntry::Kind::assistant; });
    if (!said && in.status && !in.status->capabilities.reportsAssistantOutput) {
        // The quiet tone matters: outputRowsText uses it to tell this note from real output, which
        // has the prose tone.
        rows.push_back({"says", "not reported by this harness", Tone::quiet});
    }
    return rows;
}

void appendWaitingRows(const CardInputs& in, std::vector<Row>& rows) {
    const auto* blocked = std::get_if<AgentState::Blocked>(&in.shown.value);
    if (!blocked) return;
    const PendingRequest& request = blocked->request;
    if (const InputRequest* input = request.inputRequest()) {
        rows.push_back({"waiting on",
                        input->questions.empty() ? "a question" : input->questions.front().prompt,
                        Tone::prose});
    } else {
        // Relies on a request being one of two sorts: when there is no input request,
        // approvalRequest() must not be null.
        rows.push_back({"waiting on", request.approvalRequest()->operation, Tone::code});
    }
    // An answer already given in the terminal is tested first, so such a request says what it
    // waits for instead of where to answer. A request that can be answered here gets neither row.
    if (request.answeredInTerminal()) {
        rows.push_back({"answered in", awaitedRecordText(request), Tone::quiet});
    } else if (!request.answerable()) {
        rows.push_back({"answer in", answerPlace(request), Tone::warning});
    }
}

// An absent figure gets no row, while a reported zero gets one reading "0". The prefix keeps
// session totals apart from the latest figures, as in "session input".
std::vector<Row> usageRows(const TokenUsage& usage, const std::string& prefix) {
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> figures = {
        {"input", usage.input},   {"cache read", usage.cacheRead}, {"cache write", usage.cacheWrite},
        {"output", usage.output}, {"reasoning", usage.reasoning},  {"total", usage.total}};
    std::vector<Row> rows;
    for (const auto& [label, figure] : figures) {
        if (figure) rows.push_back({prefix + label, compactCount(*figure), Tone::quiet});
    }
    return rows;
}

}  // namespace

std::string folderName(const sys::Url& url) {
    const std::string standardized = sys::standardizePath(url.path);
    // A path whose escapes cannot be decoded is used as it stands.
    const std::string path = sys::percentDecode(standardized).value_or(standardized);
    const std::vector<std::string_view> components = sys::pathComponents(path);
    // The components are views, so the last is copied into a string of its own before the local
    // path goes away. A path without components is shown as "/".
    return components.empty() ? "/" : std::string(components.back());
}

std::string shortTimeOfDay(Date date) {
    // Rounds to the nearest millisecond instead of cutting off, so 0.0019999 seconds becomes 2 ms,
    // not 1. Qt then gives the time in the system's time zone.
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date.unixSeconds() * 1000)));
    return QLocale().toString(local.time(), QLocale::ShortFormat).toStdString();
}

std::vector<Row> telemetryRows(const SessionTelemetry& telemetry) {
    std::vector<Row> rows;
    if (telemetry.model) {
        std::vector<std::string> parts{*telemetry.model};
        // The provider is left out when the model's name already contains it, whatever the case of
        // the letters.
        if (telemetry.provider && !containsIgnoringCase(*telemetry.model, *telemetry.provider)) {
            parts.push_back(*telemetry.provider);
        }
        if (telemetry.effort) parts.push_back(*telemetry.effort);
        rows.push_back({"model", joined(parts), Tone::quiet});
    }
    if (telemetry.contextUsed) {
        const std::optional<double> percent = telemetry.contextUsedPercent();
        // Rounding affects only the text. At 79.6 the row reads 80% but keeps the plain tone,
        // since the unrounded value is what is compared with 80.
        if (telemetry.contextLimit && percent) {
            rows.push_back({"context",
                            fmt::format("{} / {} \u00b7 {}%", compactCount(*telemetry.contextUsed),
                                        compactCount(*telemetry.contextLimit), std::llround(*percent)),
                            *percent >= 80 ? Tone::warning : Tone::plain});
        } else {
            rows.push_back({"context", compactCount(*telemetry.contextUsed) + " in context"});
        }
    }
    if (telemetry.latest) {
        // The detail lists the latest figures first, then the session's. If the latest usage holds
        // no figure, the whole tokens row is dropped, even when a session total exists.
        std::vector<Row> detail = usageRows(*telemetry.latest, "");
        if (!detail.empty()) {
            std::vector<std::string> parts;
            if (telemetry.latest->input) parts.push_back("in " + compactCount(*telemetry.latest->input));
            if (telemetry.latest->output) parts.push_back("out " + compactCount(*telemetry.latest->output));
            if (telemetry.session && telemetry.session->total) {
                parts.push_back("session " + compactCount(*telemetry.session->total));
            }
            if (telemetry.session) {
                for (Row& row : usageRows(*telemetry.session, "session ")) detail.push_back(std::move(row));
            }
            rows.push_back({"tokens", joined(parts), Tone::quiet, std::move(detail)});
        }
    }
    // Either cost is enough for the row. Four decimals are kept, so 0.01234 reads 0.0123.
    if (telemetry.cost || telemetry.sessionCost) {
        std::vector<std::string> parts;
        if (telemetry.cost) parts.push_back(fmt::format("{:.4f} as reported", *telemetry.cost));
        if (telemetry.sessionCost) parts.push_back(fmt::format("session {:.4f}", *telemetry.sessionCost));
        rows.push_back({"cost", joined(parts), Tone::quiet});
    }
    return rows;
}

std::vector<Row> cardRows(const CardInputs& in) {
    const SessionInfo& info = in.agent.info;
    std::vector<Row> rows;
    // The display hint stands in for a missing title only in a session that has a parent; others
    // then have no title row.
    if (info.title) {
        rows.push_back({"title", *info.title});
    } else if (info.parentSessionID && info.displayHint) {
        rows.push_back({"title", *info.displayHint});
    }
    rows.push_back(stateRow(in));
    rows.push_back(signalRow(in));
    if (in.agent.telemetry) {
        // The returned vector lives until the loop ends, so its rows can be moved out instead of
        // copied.
        for (Row& row : telemetryRows(*in.agent.telemetry)) rows.push_back(std::move(row));
    }
    rows.push_back(info.repositoryRoot ? Row{"repo", folderName(*info.repositoryRoot)}
                                       : Row{"repo", "not determined", Tone::quiet});
    rows.push_back({"started",
                    shortTimeOfDay(info.startedAt) + " \u00b7 " + ago(in.now.secondsSince(info.startedAt)),
                    Tone::quiet});
    if (std::optional<Row> tool = toolRow(in)) rows.push_back(std::move(*tool));
    for (Row& row : recentOutputRows(in)) rows.push_back(std::move(row));
    appendWaitingRows(in, rows);
    if (const auto* errored = std::get_if<AgentState::Errored>(&in.shown.value)) {
        rows.push_back({"error", errored->report.summary, Tone::alert});
        if (errored->report.detail) rows.push_back({"detail", *errored->report.detail, Tone::quiet});
    }
    if (in.recovery) rows.push_back({"recovery", in.recovery->text, Tone::quiet});
    if (info.resume) {
        rows.push_back({"resume", info.resume->commandText(), Tone::code});
    } else if (!in.status || in.status->capabilities.reportsResumeCommand) {
        rows.push_back({"resume", "no resume command for this session", Tone::quiet});
    } else {
        rows.push_back({"resume", "this harness cannot reopen a session", Tone::quiet});
    }
    rows.push_back({"id", shortSessionID(in.agent.id.native), Tone::quiet});
    return rows;
}

}  // namespace glim::app
