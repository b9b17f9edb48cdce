/*
 * Plays canned agent sessions into an adapter's event stream, either as a batch of independent
 * sessions or as a lead with its team. `runScriptedSessions` reads the clock once and fills a
 * `ScriptedBatch`, whose methods append to one event list; that list goes to the stream in a
 * single call at the end. Times in the batch are offsets from that one reading, so a history can
 * lie in the past while being observed now. `startTeamDemo` works without the batch: it emits its
 * events one by one under fixed identifiers, then stores a subagent tree under the mutex.
 */
#include <array>
#include <string>
#include <utility>

#include "GlimCore/Shell/ShellCommand.hpp"
#include "GlimSimulation/Adapter/SimulatedAdapter.hpp"
#include "GlimSimulation/Scripts/ScriptEvents.hpp"
#include "GlimSimulation/Scripts/ScriptSetting.hpp"

namespace glim::sim {

namespace {

using Kind = AgentEventKind;

Kind blocked(ApprovalRequest request) {
    return Kind{Kind::Blocked{ApprovalRequest::make(std::move(request))}};
}

Kind started(ToolCall call) {
    return Kind{Kind::ToolCallStarted{std::move(call)}};
}

Kind finished(ToolCall call, ToolOutcome outcome) {
    return Kind{Kind::ToolCallFinished{std::move(call), std::move(outcome)}};
}

// `at` dates the entry inside the event, not the event itself. A caller placing output in the past
// must pass the same time to `add` as well, or the event is dated at the observation time.
Kind output(std::string text, Date at) {
    return Kind{Kind::Output{assistantEntry(std::move(text), at)}};
}

const ToolOutcome succeeded{ToolOutcome::Succeeded{}};

// The batch of one run: every session's identifier carries the run's batch identifier.
class ScriptedBatch {
public:
    // The harness and capabilities are kept by reference and must outlive the batch. A fresh UUID
    // per batch keeps the sessions of a second run apart from those of the first.
    ScriptedBatch(const HarnessIdentity& harness, const AdapterCapabilities& capabilities,
                  ScriptSetting setting, Date now)
        : harness_(harness),
          capabilities_(capabilities),
          setting_(std::move(setting)),
          events_(now),
          batch_(UUID::random().uuidString()) {}

    // The result depends on the word and the batch alone: harness "h", word "low" and batch "B"
    // give "h-low-B". Using one word twice in a batch would therefore name the same session twice.
    SessionID session(std::string_view word) const {
        return SessionID{harness_.id, harness_.id.rawValue + "-" + std::string(word) + "-" + batch_};
    }

    // The session starts; its identifier is returned.
    SessionID begin(std::string_view word) {
        const SessionID id = session(word);
        SessionInfo info = setting_.session(id, now());
        info.displayHint = "simulated";
        info.resume = ResumeInvocation{"claude", {"--resume", id.native}, setting_.directory};
        events_.add(id, Kind{Kind::SessionStarted{std::move(info)}});
        return id;
    }

    // Opens a session that stops at a shell command. The request is dated 38 seconds back, so it
    // appears to have been waiting, while the event carrying it is dated now.
    void shellApproval(std::string_view word, const std::string& command) {
        const SessionID id = begin(word);
        events_.add(id, blocked({.id = approvalID(id),
                                 .session = id,
                                 .operation = command,
                                 .toolName = "Bash",
                                 .shellCommand = command,
                                 .requestedAt = ago(38),
                                 .whereToGo = location(),
                                 .answerable = true}));
    }

    // Opens a session waiting on a file edit, with as much detail as the harness can report: the
    // path list and the diff are filled in independently, each behind its own capability.
    void edit() {
        const SessionID id = begin("edit");
        const std::string path = setting_.file("src/greeting");
        ApprovalRequest request{.id = approvalID(id),
                                .session = id,
                                .operation = "Edit src/greeting",
                                .toolName = "Edit",
                                .requestedAt = ago(20),
                                .whereToGo = location(),
                                .answerable = true};
        if (capabilities_.reportsFilePaths) request.filePaths = {path};
        if (capabilities_.reportsApprovalDiff) {
            // The counts are written by hand and must match the preview: four lines start with "+"
            // and one with "-", hence 4 additions and 1 deletion.
            request.proposedChanges = std::vector<ApprovalFileChange>{
                {.path = path,
                 .format = ApprovalFileChange::Format::diff,
                 .preview = "-let greeting = \"Hello\"\n+let greeting = \"Hello, world\"\n+print(greeting)\n"
                            "+print(\"Ready\")\n+print(\"Done\")",
                 .additions = 4,
                 .deletions = 1,
                 .note = "Replacement excerpt · not the whole file."}};
        }
        events_.add(id, blocked(std::move(request)));
    }

    void secrets() {
        // Checked before `begin`, so a harness that reports no file paths gets no session here,
        // rather than one that starts and then shows nothing.
        if (!capabilities_.reportsFilePaths) return;
        const SessionID id = begin("secrets");
        const std::string environment = setting_.file(".env");
        const std::string readme = setting_.file("README.md");
        // The two changes show both preview formats. The first gives plain contents, three lines
        // counted as 3 additions with the deletions unknown; the second is a diff, where 0
        // deletions is a known count.
        events_.add(
            id, blocked({.id = approvalID(id),
                         .session = id,
                         .operation = "Write .env and README.md",
                         .toolName = "Write",
                         .filePaths = {environment, readme},
                         .proposedChanges =
                             std::vector<ApprovalFileChange>{
                                 {.path = environment,
                                  .format = ApprovalFileChange::Format::contents,
                                  .preview = "API_BASE=https://api.example.com\nAPI_TOKEN=fakevalue-xyz12\n"
                                             "RELAY_SECRET=dummyphrase-qw34",
                                  .additions = 3,
                                  .deletions = std::nullopt,
                                  .note = std::nullopt},
                                 {.path = readme,
                                  .format = ApprovalFileChange::Format::diff,
                                  .preview = "+Run the relay with your local environment.",
                                  .additions = 1,
                                  .deletions = 0,
                                  .note = std::nullopt}},
                         .requestedAt = ago(15),
                         .whereToGo = location(),
                         .answerable = true}));
    }

    // Opens a session that waits on a single-choice question. The prompt doubles as the question's
    // identifier, so rewording it changes the identifier too. The request blocks the session in
    // any case, but it is answerable from here only if the harness resolves input requests.
    void question() {
        const SessionID id = begin("question");
        const std::string prompt = "Which side should the pane open on?";
        InputRequest request{
            .id = InputRequestID{id.native + "-question"},
            .session = id,
            .questions = {{.id = prompt,
                           .header = "Pane side",
                           .prompt = prompt,
                           .options = {{"Toward the screen interior", "Away from the nearest edge."},
                                       {"Always right", "Predictable, may go off-screen."}},
                           .allowsMultiple = false,
                           .allowsFreeText = false}},
            .requestedAt = ago(12),
            .whereToGo = location(),
            .answerable = capabilities_.resolvesInputRequests,
            .blocking = true};
        events_.add(id, Kind{Kind::InputRequested{std::move(request)}});
    }

    // After the start, the caller registers the turn's interrupt token before the rest.
    void workingHistory(const SessionID& id) {
        events_.add(id, Kind{Kind::SessionTitled{"Square office motion"}});
        events_.add(id, Kind{Kind::Telemetry{telemetry()}});
        // The two turns begin 420 and 240 seconds ago, 180 seconds apart. The first one's last
        // event falls at `t1` + 45, well before `t2`, so their times do not overlap.
        const Date t1 = ago(420);
        const Date t2 = ago(240);
        const std::string sources = setting_.file("Sources");
        events_.add(id, Kind{Kind::TurnStarted{}}, t1);
        const std::array<std::string_view, 3> early = {"/OfficeLayout", "/Desk", "/Aisle"};
        // The reads run back to back: the first from `t1` + 1 to `t1` + 2, the third from `t1` + 3
        // to `t1` + 4. That leaves room before the test at `t1` + 6.
        for (std::size_t i = 0; i < early.size(); ++i)
            call(id, read(id, sources + std::string(early[i]), "early-read-" + std::to_string(i)),
                 t1.advanced(1.0 + double(i)), t1.advanced(2.0 + double(i)), succeeded);
        call(id, bash(id, "swift test --filter OfficeLayoutTests", "Run the layout tests", "early-test"),
             t1.advanced(6), t1.advanced(44), succeeded);
        events_.add(id, output("The layout tests pass before the change.", t1.advanced(45)), t1.advanced(45));
        events_.add(id, Kind{Kind::TurnStarted{}}, t2);
        const std::array<std::string_view, 3> tasks = {"Map the walk routes", "Find where desks are assigned",
                                                       "List the motion tests"};
        // The tasks overlap in time: they run from `t2` + 2 to 42, 3 to 58 and 4 to 74, so the
        // reply at `t2` + 95 follows the last of them. `call` appends a start and its finish
        // together, so here list order differs from time order: the second task's start comes
        // after the first one's finish.
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            ToolCall task{.rawName = "Task",
                          .activity = Activity::conferring,
                          .operation = "Task " + std::string(tasks[i]),
                          .callID = callID(id, "task-" + std::to_string(i)),
                          .summary = std::string(tasks[i])};
            const double start = 2.0 + double(i);
            const double duration = 40.0 + 15.0 * double(i);
            call(id, std::move(task), t2.advanced(start), t2.advanced(start + duration), succeeded);
        }
        const std::string back = "All three are back. Motion follows the office's aisle graph.";
        events_.add(id, output(back, t2.advanced(95)), t2.advanced(95));
        const std::array<std::string_view, 3> late = {"/Motion", "/AisleGraph", "/MotionTests"};
        // Continues straight after the reply at 95: the reads cover `t2` + 96 to `t2` + 99, and
        // the test run follows at 100. Changing one offset means checking its neighbours.
        for (std::size_t i = 0; i < late.size(); ++i)
            call(id, read(id, sources + std::string(late[i]), "read-" + std::to_string(i)),
                 t2.advanced(96.0 + double(i)), t2.advanced(97.0 + double(i)), succeeded);
        // The one call in this history that fails. Its end at `t2` + 121 comes before the
        // explanation at `t2` + 125.
        call(id, bash(id, "swift test --filter MotionTests", "Run the motion tests", "test"),
             t2.advanced(100), t2.advanced(121),
             ToolOutcome{ToolOutcome::Failed{"MotionTests:88: expectation failed\n  path.count == 4\n"
                                             "Test run with 12 tests failed after 1.4 seconds."}});
        const std::string corner =
            "A walk route skips a corner of the aisle, so the square path comes out three steps long.";
        events_.add(id, output(corner, t2.advanced(125)), t2.advanced(125));
        // No event time is passed from here on, so `add` falls back to the observation time, which
        // equals the `now()` given to the entry.
        events_.add(id, output("Reading the office layout to see how the desks are placed.", now()));
        events_.add(
            id, output("The aisle network is laid out by hand, so the walk routes come from there.", now()));
        // Started without a call identifier and not finished by this script, so the session's
        // history ends with a tool still in use.
        events_.add(id,
                    started({.rawName = "Edit", .activity = Activity::typing, .operation = "Edit src/main"}));
    }

    // The session starts and reports an error straight away, with no turn in between.
    void errored() {
        const SessionID id = begin("errored");
        events_.add(id, Kind{Kind::Errored{ErrorReport{"simulated build failure", std::nullopt, false}}});
    }

    const std::vector<AgentEvent>& events() const { return events_.events(); }

private:
    // This is the time the batch was built with, not a new clock reading, so offsets taken in
    // different methods stay consistent.
    Date now() const { return events_.observedAt(); }
    Date ago(double seconds) const { return now().advanced(-seconds); }
    SessionLocation location() const { return setting_.requestLocation(harness_); }
    // Derived from the session alone, so a session can hold one approval; a second in the same
    // session would share its identifier.
    static ApprovalID approvalID(const SessionID& id) { return ApprovalID{id.native + "-approval"}; }
    static std::string callID(const SessionID& id, const std::string& suffix) {
        return id.native + "-" + suffix;
    }

    static ToolCall read(const SessionID& id, const std::string& path, const std::string& suffix) {
        return {.rawName = "Read",
                .activity = Activity::reading,
                .operation = "Read " + path,
                .callID = callID(id, suffix)};
    }

    static ToolCall bash(const SessionID& id, std::string command, std::string summary,
                         const std::string& suffix) {
        // Must come before the move into `.operation` below, since classifying a moved-from
        // `command` would read an unspecified string.
        const Activity activity = ShellCommand::activity(command);
        return {.rawName = "Bash",
                .activity = activity,
                .operation = std::move(command),
                .callID = callID(id, suffix),
                .summary = std::move(summary)};
    }

    // Appends both ends of a tool call. The start takes a copy and the finish takes the original,
    // so the two events carry the same call identifier and can be paired.
    void call(const SessionID& id, ToolCall call, Date start, Date end, ToolOutcome outcome) {
        events_.add(id, started(call), start);
        events_.add(id, finished(std::move(call), std::move(outcome)), end);
    }

    // The figures have to agree with one another: 146,800 input plus 209 output makes 147,009, and
    // 1,250,000 plus 18,125 makes 1,268,125. Cache reads are already part of the input, as
    // `includesCache` declares, and so are not added again. The context in use equals the latest
    // input, 73.4% of the limit.
    SessionTelemetry telemetry() const {
        return SessionTelemetry{
            .model = "simulated-model",
            .effort = "high",
            .contextUsed = 146800,
            .contextLimit = 200000,
            .latest =
                TokenUsage{
                    .input = 146800, .output = 209, .cacheRead = 120400, .cacheWrite = 0, .total = 147009},
            .session = TokenUsage{.input = 1250000,
                                  .output = 18125,
                                  .cacheRead = 1080000,
                                  .cacheWrite = 0,
                                  .total = 1268125},
            .inputCounting = InputCounting::includesCache,
            .reportedAt = now(),
            .provenance = TelemetryProvenance::reported};
    }

    // Members are initialised in the order declared here, whatever order the constructor lists
    // them in.
    const HarnessIdentity& harness_;
    const AdapterCapabilities& capabilities_;
    const ScriptSetting setting_;
    ScriptEvents events_;
    const std::string batch_;
};

// Order matters: `startTeamDemo` treats the first three as still at work and the rest as finished.
constexpr std::array<std::string_view, 5> memberNames = {"Check contracts", "Review permissions",
                                                         "Check performance", "Review reuse", "Verify tests"};

// Twelve repeats of a 72-character sentence give 864 characters, cut to 599 plus an ellipsis, so
// the brief is 600 characters long and ends mid-sentence. The repeated text is ASCII, so cutting
// by bytes cannot split a character.
std::string memberBrief() {
    std::string repeated;
    for (int i = 0; i < 12; ++i)
        repeated += "Review the assigned concern and report concrete findings with evidence. ";
    return repeated.substr(0, 599) + "…";
}

// Thirty lines of 58 characters, newline included, make a reply of 1,740 characters.
std::string memberReport() {
    std::string report;
    for (int i = 0; i < 30; ++i) report += "Checked the assigned files; the contracts are consistent.\n";
    return report;
}

}  // namespace

void SimulatedAdapter::runScriptedSessions(const std::optional<sys::Url>& workingDirectory) {
    const std::optional<Continuation> stream = continuation();
    // Without an open stream there is nobody to play to, so no batch is built and no token is
    // registered.
    if (!stream) return;
    ScriptedBatch batch(identity_, capabilities_, ScriptSetting::resolve(workingDirectory), clock_->now());
    batch.shellApproval("low", "npm install stripe@14");
    batch.shellApproval("destructive", "git push --force origin main");
    batch.edit();
    batch.secrets();
    batch.question();
    const SessionID working = batch.begin("working");
    // Registered before anything is yielded, so by the time a consumer sees this session its turn
    // already has a token.
    freshInterruptToken(working);
    batch.workingHistory(working);
    batch.errored();
    yieldAll(*stream, batch.events());
}

// Presents a lead whose own turn is over while three of its five members still work. The
// identifiers carry no batch part, so a second call reports the same sessions again.
void SimulatedAdapter::startTeamDemo() {
    const ScriptSetting setting = ScriptSetting::resolve(std::nullopt);
    const Date now = clock_->now();
    const SessionID root{identity_.id, std::string(teamLeadNative)};
    SessionInfo rootInfo = setting.session(root, now);
    rootInfo.title = "Team demo";
    emit(Kind{Kind::SessionStarted{std::move(rootInfo)}}, root);
    // What the lead said of its team, so its log has a line to speak.
    emit(output("Five reviewers are on the change: three still at work, two reported back.", now), root);
    emit(Kind{Kind::TurnEnded{TurnOutcome{TurnOutcome::Completed{}}}}, root);
    SubagentTree tree{.root = root};
    for (std::size_t i = 0; i < memberNames.size(); ++i) {
        const SessionID member{identity_.id, "team-member-" + std::to_string(i)};
        const std::string name(memberNames[i]);
        const bool live = i < 3;
        // Later members started earlier: the first 120 seconds ago, the fifth 200. A live member
        // was active just now and has no ending or reply; a finished one was last active 15
        // seconds ago and has both.
        tree.subagents.push_back(
            SubagentRecord{.id = member,
                           .parent = root,
                           .name = name,
                           .role = "general-purpose",
                           .ending = live ? std::nullopt : std::optional(SubagentRecord::Ending::finished),
                           .startedAt = now.advanced(-(120.0 + 20.0 * double(i))),
                           .lastActivityAt = live ? now : now.advanced(-15),
                           .task = memberBrief(),
                           .finalReply = live ? std::nullopt : std::optional(memberReport())});
        // Finished members exist in the tree alone; no session events are emitted for them.
        if (!live) continue;
        SessionInfo info = setting.session(member, now);
        info.displayHint = "general-purpose";
        info.title = name;
        info.parentSessionID = root;
        emit(Kind{Kind::SessionStarted{std::move(info)}}, member);
        // No finish follows, which leaves the member visibly reading.
        emit(started({.rawName = "Read",
                      .activity = Activity::reading,
                      .operation = i == 0 ? "Read Sources/GlimCore" : "Read Sources/Tinyquarter",
                      .summary = name}),
             member);
    }
    // The tree is built locally and moved in whole, so a reader holding `mutex_` sees the previous
    // tree or the complete new one, not a partial list. The lock is taken after the last `emit`.
    std::lock_guard lock(mutex_);
    teamTree_ = std::move(tree);
}

}  // namespace glim::sim
