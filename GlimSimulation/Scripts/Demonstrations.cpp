/*
 * Plays the scripted demonstrations of SimulatedAdapter as agent events. Most methods gather their
 * events in a ScriptEvents built from one clock reading and hand them to the adapter's
 * continuation at the end. The interrupt and queue history scripts emit each event at once
 * instead, and the settling script yields as it goes because it pauses between events. Where the
 * continuation is fetched first, a missing one ends the method before anything is built. Within a
 * script, a session's start comes before its other events, and a request comes before its
 * resolution.
 */
#include <array>
#include <chrono>
#include <string>
#include <utility>

#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"
#include "GlimSimulation/Adapter/SimulatedAdapter.hpp"
#include "GlimSimulation/Scripts/ScriptEvents.hpp"
#include "GlimSimulation/Scripts/ScriptSetting.hpp"

namespace glim::sim {

namespace {

using namespace std::chrono_literals;
using Kind = AgentEventKind;

Kind sessionStarted(SessionInfo info) {
    return Kind{Kind::SessionStarted{std::move(info)}};
}

// The scripts' approval requests all pass through ApprovalRequest::make here; a Blocked event
// built by hand would miss whatever it does to the fields.
Kind blocked(ApprovalRequest request) {
    return Kind{Kind::Blocked{ApprovalRequest::make(std::move(request))}};
}

Kind editing(std::string operation) {
    return Kind{Kind::ToolCallStarted{
        ToolCall{.rawName = "Edit", .activity = Activity::typing, .operation = std::move(operation)}}};
}

// Works on its own copy of the info, and nullopt clears a title that was already set.
SessionInfo titled(SessionInfo info, std::optional<std::string> title) {
    info.title = std::move(title);
    return info;
}

SessionInfo hinted(SessionInfo info) {
    info.displayHint = "simulated";
    return info;
}

// The runs of the circle script share these two texts, and so share their fingerprints. Text that
// varied from run to run would make the runs look like different commands or different failures.
constexpr std::string_view circleCommand = "swift test --filter DocsTests";
constexpr std::string_view circleFailure = "LinkTests: the handbook link was not found";

}  // namespace

void SimulatedAdapter::startCircleDemo() {
    const ScriptSetting setting = ScriptSetting::resolve(std::nullopt);
    ScriptEvents events(clock_->now());
    const Date now = events.observedAt();
    const SessionID session{identity_.id, "circles-demo"};
    // The session opens 1860 s back, which is 660 s before the first test run ends at 1200 s back,
    // so the start and the turn precede every tool call.
    const Date opened = now.advanced(-1860);
    events.add(session, sessionStarted(titled(setting.session(session, opened), "Docs pass")), opened);
    events.add(session, Kind{Kind::TurnStarted{}}, opened);
    // Six runs of the same command fail in the same way, 240 s apart: run 0 ends 1200 s ago, run 4
    // ends 240 s ago and run 5 ends now.
    for (int i = 0; i <= 5; ++i) {
        // The only edit goes in ahead of the last run. It lasts from 62 to 60 s ago, after run 4
        // has ended and before run 5 starts 2 s ago, so the events are added in time order.
        if (i == 5) {
            ToolCall edit{.rawName = "edit",
                          .activity = Activity::typing,
                          .filePaths = {"Tests/DocsTests/LinkTests"},
                          .callID = "edit"};
            events.add(session, Kind{Kind::ToolCallStarted{edit}}, now.advanced(-62));
            events.add(session, Kind{Kind::ToolCallFinished{edit, ToolOutcome{ToolOutcome::Succeeded{}}}},
                       now.advanced(-60));
        }
        const Date end = now.advanced(double(i - 5) * 240);
        // Only callID differs between the runs, from "test-0" to "test-5". It ties a start to its
        // finish, while the equal fingerprints tie the runs to each other.
        ToolCall run{.rawName = "bash",
                     .activity = ShellCommand::activity(circleCommand),
                     .operation = std::string(circleCommand),
                     .callID = "test-" + std::to_string(i),
                     .shellCommand = std::string(circleCommand),
                     .argumentsFingerprint = fingerprint(circleCommand),
                     .failureFingerprint = fingerprint(circleFailure)};
        events.add(session, Kind{Kind::ToolCallStarted{run}}, end.advanced(-2));
        events.add(
            session,
            Kind{Kind::ToolCallFinished{run, ToolOutcome{ToolOutcome::Failed{std::string(circleFailure)}}}},
            end);
    }
    // This comes before the continuation is looked up, so it happens even when there is no stream
    // to take the events.
    freshInterruptToken(session);
    if (const std::optional<Continuation> stream = continuation()) yieldAll(*stream, events.events());
}

void SimulatedAdapter::startReminderDemo() {
    const std::optional<Continuation> stream = continuation();
    if (!stream) return;
    const ScriptSetting setting = ScriptSetting::resolve(std::nullopt);
    ScriptEvents events(clock_->now());
    // A new batch ID per call keeps the session IDs, and the approval IDs made from them,
    // distinct. Playing the script twice gives ten sessions, not five that are started again.
    const std::string batch = UUID::random().uuidString();
    constexpr std::array<std::string_view, 5> tasks = {"Tidy assets", "Migrate fixtures", "Docs pass",
                                                       "Check tests", "Review settings"};
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const SessionID session{identity_.id, "reminders-" + std::to_string(i) + "-" + batch};
        events.add(session, sessionStarted(titled(setting.session(session, events.observedAt()),
                                                  std::string(tasks[i]))));
        // The first three tasks wait for an approval; "Check tests" and "Review settings" only
        // start a turn. Each waiting session has a single request, so the session's own name is
        // enough for the approval ID.
        if (i < 3) {
            events.add(session, blocked({.id = ApprovalID{session.native},
                                         .session = session,
                                         .operation = "git status",
                                         .requestedAt = events.observedAt(),
                                         .answerable = true}));
        } else {
            events.add(session, Kind{Kind::TurnStarted{}});
        }
    }
    yieldAll(*stream, events.events());
}

void SimulatedAdapter::startExplainDemo() {
    const std::optional<Continuation> stream = continuation();
    if (!stream) return;
    const ScriptSetting setting = ScriptSetting::resolve(std::nullopt);
    ScriptEvents events(clock_->now());
    std::string script = "python3 <<'PY'\nfrom pathlib import Path\ndata = open('input.txt').read()\n";
    for (int n = 1; n <= 75; ++n) script += "# simulated processing step " + std::to_string(n) + "\n";
    script += "Path('output.txt').write_text(data)\nPY";
    const SessionID session{identity_.id, "explain-demo"};
    events.add(session,
               sessionStarted(titled(setting.session(session, events.observedAt()), "Explain demo")));
    // The whole script is both the operation and the shell command, while the summary stays short.
    // The session and approval IDs are fixed, so playing this again names the same session and
    // request.
    events.add(session, blocked({.id = ApprovalID{"explain-demo"},
                                 .session = session,
                                 .operation = script,
                                 .toolName = "shell",
                                 .shellCommand = script,
                                 .summary = "Run a Python script",
                                 .requestedAt = events.observedAt(),
                                 .whereToGo = SessionLocation{.workingDirectory = setting.directory},
                                 .answerable = true}));
    yieldAll(*stream, events.events());
}

SessionID SimulatedAdapter::startInterruptDemo() {
    const ScriptSetting setting = ScriptSetting::resolve(std::nullopt);
    const SessionID session{identity_.id, "interrupt-worker"};
    emit(sessionStarted(titled(setting.session(session, clock_->now()), "Interrupt demo")), session);
    // Called between the session's start and its turn, so that the turn is not announced before
    // this has been done for the session.
    freshInterruptToken(session);
    emit(Kind{Kind::TurnStarted{}}, session);
    return session;
}

void SimulatedAdapter::startRuleDemo(const std::string& native, const sys::Url& workingDirectory) {
    const std::optional<Continuation> stream = continuation();
    if (!stream) return;
    const ScriptSetting setting = ScriptSetting::resolve(workingDirectory);
    ScriptEvents events(clock_->now());
    const SessionID session{identity_.id, native};
    events.add(session, sessionStarted(setting.session(session, events.observedAt())));
    // Both IDs follow from the caller's name: "a" gives session "a" and approval "rule-a". A
    // second call with the same name uses the same IDs again, so separate requests need separate
    // names.
    events.add(session, blocked({.id = ApprovalID{"rule-" + native},
                                 .session = session,
                                 .operation = "npm test",
                                 .toolName = "shell",
                                 .shellCommand = "npm test",
                                 .summary = "Run tests",
                                 .requestedAt = events.observedAt(),
                                 .whereToGo = SessionLocation{.workingDirectory = setting.directory},
                                 .answerable = true}));
    yieldAll(*stream, events.events());
}

void SimulatedAdapter::runQueueHistoryDemo(const std::optional<sys::Url>& workingDirectory) {
    const ScriptSetting setting = ScriptSetting::resolve(workingDirectory);
    const SessionID session{identity_.id, "history-" + UUID::random().uuidString()};
    emit(sessionStarted(setting.session(session, clock_->now())), session);
    // Request i is dated 10 * (i + 1) seconds back, so the first is 10 s old and the twelfth 120
    // s: what is emitted later is older. The summaries count from 1, the operations and IDs from
    // 0.
    for (int i = 0; i <= 11; ++i) {
        const ApprovalID id{session.native + "-history-" + std::to_string(i)};
        emit(blocked({.id = id,
                      .session = session,
                      .operation = "synthetic-operation-" + std::to_string(i),
                      .summary = "Run synthetic check " + std::to_string(i + 1),
                      .requestedAt = clock_->now().advanced(-10.0 * double(i + 1)),
                      .answerable = true}),
             session);
        // A resolution names the request emitted just before it in the same pass. Only requests 10
        // and 11 are resolved, one as timed out and one as relinquished; this method leaves 0 to 9
        // open.
        if (i == 10)
            emit(Kind{Kind::Unblocked{id, ApprovalResolution{ApprovalResolution::TimedOut{}}}}, session);
        if (i == 11)
            emit(Kind{Kind::Unblocked{id, ApprovalResolution{ApprovalResolution::Relinquished{}}}}, session);
    }
}

void SimulatedAdapter::runFreshnessDemo(const std::optional<sys::Url>& workingDirectory, double ageSeconds) {
    const std::optional<Continuation> stream = continuation();
    if (!stream) return;
    const ScriptSetting setting = ScriptSetting::resolve(workingDirectory);
    ScriptEvents events(clock_->now());
    const SessionID live{identity_.id, identity_.id.rawValue + "-live"};
    events.add(live, sessionStarted(hinted(setting.session(live, events.observedAt()))));
    // Built whole rather than from a session and a kind, because it also carries a native kind.
    // Both of its times are the moment of observation, which makes it the fresh counterpart of the
    // stale session below.
    AgentEvent edit{.session = live,
                    .kind = editing("Edit Sources/GlimCore/Store/AgentStore"),
                    .timestamp = events.observedAt(),
                    .observedAt = events.observedAt(),
                    .nativeKind = "PreToolUse"};
    events.add(std::move(edit));
    const SessionID stale{identity_.id, identity_.id.rawValue + "-stale"};
    // The age is subtracted: 300 puts the stale session five minutes before the observation, and 0
    // gives it the same time as the live one.
    const Date then = events.observedAt().advanced(-ageSeconds);
    // The two times differ by ageSeconds: the event happened then but is observed now, and it is
    // marked as replayed. Setting both to the same moment would lose the age that this script is
    // there to show.
    events.add(AgentEvent{.session = stale,
                          .kind = sessionStarted(hinted(setting.session(stale, then))),
                          .timestamp = then,
                          .observedAt = events.observedAt(),
                          .delivery = Delivery::replayed});
    events.add(AgentEvent{.session = stale,
                          .kind = Kind{Kind::TurnStarted{}},
                          .timestamp = then,
                          .observedAt = events.observedAt(),
                          .delivery = Delivery::replayed,
                          .nativeKind = "UserPromptSubmit"});
    yieldAll(*stream, events.events());
}

void SimulatedAdapter::runSettlingDemo(const std::optional<sys::Url>& workingDirectory,
                                       std::stop_token stopToken) {
    const std::optional<Continuation> stream = continuation();
    if (!stream) return;
    const ScriptSetting setting = ScriptSetting::resolve(workingDirectory);
    const SessionID session{identity_.id, identity_.id.rawValue + "-settling"};
    // Yields straight away instead of gathering a batch; otherwise the events on both sides of a
    // sleep would arrive together and the pauses would be lost.
    auto yieldNow = [&](Kind kind) { stream->yield(event(std::move(kind), session)); };
    yieldNow(sessionStarted(hinted(setting.session(session, clock_->now()))));
    yieldNow(Kind{Kind::TurnStarted{}});
    yieldNow(editing("Edit Sources/GlimScene/OfficeMotion"));
    // The edit stays open during this pause. A stop request reaches the script only through the
    // token given to the two sleeps.
    clock_->sleepForContinuous(400ms, stopToken);
    yieldNow(Kind{Kind::ToolCallFinished{ToolCall{.rawName = "Edit", .activity = Activity::typing},
                                         ToolOutcome{ToolOutcome::Succeeded{}}}});
    yieldNow(Kind{Kind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}});
    std::optional<CompletionHandoffPolicy> policy;
    {
        // The policy is copied under the lock and its callback is called after the lock is
        // released. A callback that comes back into this adapter then finds the mutex free, and a
        // slow one holds up nobody else who needs it.
        std::lock_guard lock(mutex_);
        policy = handoffPolicy_;
    }
    // Without a policy, without a callback or with a refusal, the script ends at the completed
    // turn and no hand-off follows. The tests must keep this order, since each guards the next.
    if (!policy || !policy->promptForSettlement || !policy->promptForSettlement(session)) return;
    // The hand-off is the last event and comes at least 1000 ms after the edit began: 400 ms of
    // work and 600 ms after the prompt was accepted.
    clock_->sleepForContinuous(600ms, stopToken);
    yieldNow(Kind{Kind::CompletionHandoff{
        assistantEntry("Finished the office motion pass: OfficeMotion reworked, swift test green. Nothing is "
                       "blocked; the sprite "
                       "timing question from the review is still open and needs your call.",
                       clock_->now())}});
}

void SimulatedAdapter::runFullHouseDemo(const std::optional<sys::Url>& workingDirectory) {
    const std::optional<Continuation> stream = continuation();
    if (!stream) return;
    const ScriptSetting setting = ScriptSetting::resolve(workingDirectory);
    ScriptEvents events(clock_->now());
    // Starts a session and returns its ID, so that the caller can add the events that set its
    // state. The harness ID in the name keeps the sessions of different adapters apart.
    auto begin = [&](const std::string& word) {
        const SessionID session{identity_.id, identity_.id.rawValue + "-full-house-" + word};
        events.add(session, sessionStarted(hinted(setting.session(session, events.observedAt()))));
        return session;
    };
    // The edit is started and never finished, so the session is still at work when the batch ends.
    auto typing = [&](const std::string& word) {
        const SessionID session = begin(word);
        events.add(session, editing("Edit file " + session.native));
    };
    // secondsAgo dates the request, not the session: with 90 the request is a minute and a half
    // old, although its session starts at the observation time.
    auto waiting = [&](const std::string& word, std::string operation, double secondsAgo) {
        const SessionID session = begin(word);
        events.add(session, blocked({.id = ApprovalID{session.native + "-approval"},
                                     .session = session,
                                     .operation = std::move(operation),
                                     .toolName = "Bash",
                                     .requestedAt = events.observedAt().advanced(-secondsAgo),
                                     .whereToGo = setting.requestLocation(identity_),
                                     .answerable = true}));
    };
    // The calls from here on make 27 sessions: seven typing, two waiting, thirteen idle and five
    // errored. They enter the batch in call order, so each overflow session comes before the
    // numbered ones of its group.
    typing("desk-overflow");
    for (int i = 0; i <= 5; ++i) typing("desk-" + std::to_string(i));
    waiting("blocked-front", "git push --force origin main", 90);
    waiting("blocked-at-desk", "npm install left-pad@2", 20);
    // The returned ID is not needed: an idle session is one that has started and has no further
    // event.
    begin("idle-overflow");
    for (int i = 0; i <= 11; ++i) begin("idle-" + std::to_string(i));
    // The error follows the session's start, so the five sessions exist before they fail, and the
    // number in the message matches the one in the session's name.
    for (int i = 0; i <= 4; ++i) {
        const SessionID session = begin("errored-" + std::to_string(i));
        events.add(
            session,
            Kind{Kind::Errored{ErrorReport{"simulated crash " + std::to_string(i), std::nullopt, false}}});
    }
    yieldAll(*stream, events.events());
}

}  // namespace glim::sim
