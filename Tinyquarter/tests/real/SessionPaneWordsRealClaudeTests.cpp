// Real `claude -p` runs of the pinned Claude Code CLI, observed by the runtime as the application
// runs it, while a request waits: the pane shows the words the model said for that request, the
// model and the context of the first turn, the names of a lead and its subagent, and a denied
// command of several lines as its first line and its denial.
#include "GlimAdapters/tests/RealRuntime.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"
#include "Tinyquarter/SessionHoverCard/SessionHoverCardView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Summary/SessionSummary.hpp"
#include "Tinyquarter/Team/TeamChartView.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using namespace std::chrono_literals;
using glim::testing::Conversation;
using glim::testing::Reply;

constexpr auto patience = glim::testing::realPatience;

// Counts tool results over the whole conversation, which makes the number usable as a step counter
// for scripted replies: 0 before a tool has run, 1 once the first call came back, and so on.
int toolResults(const Conversation& conversation) {
    int count = 0;
    for (const auto& message : conversation.messages) {
        // A plain-text message carries a string here instead of an array of blocks; it can hold no
        // tool result, so it is passed over.
        if (!message.contains("content") || !message["content"].is_array()) continue;
        for (const auto& block : message["content"])
            if (block.value("type", "") == "tool_result") ++count;
    }
    return count;
}

// Gives the first match in the snapshot's order, or null when none matches. The pointer refers to
// an agent the snapshot holds, so the snapshot must outlive its use.
const Agent* agentWhere(const Snapshot& snapshot, const std::function<bool(const Agent&)>& wanted) {
    for (const auto& agent : snapshot.agents)
        if (wanted(*agent)) return &*agent;
    return nullptr;
}

// A lead is told from a subagent by having no parent session. Null while the snapshot lists no
// such agent, so predicates that run early in a session have to check it.
const Agent* lead(const Snapshot& snapshot) {
    return agentWhere(snapshot, [](const Agent& agent) { return !agent.info.parentSessionID; });
}

// isVisibleTo asks whether a label would show if the widget were shown, so this works on panes the
// tests never show and still leaves out labels hidden inside them.
std::vector<std::string> texts(const QWidget& widget) {
    std::vector<std::string> found;
    for (const TextLabel* label : widget.findChildren<TextLabel*>())
        if (label->isVisibleTo(&widget)) found.push_back(label->text().toStdString());
    return found;
}

// The brackets keep label borders readable in failure messages: "a" and "b c" become "[a] [b c] ".
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += "[" + line + "] ";
    return all;
}

// Matches a part of a line, not the whole, so a file name is found inside a longer row and inside
// lines already put together by joined().
bool holds(const std::vector<std::string>& lines, const std::string& text) {
    return std::ranges::any_of(lines,
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// mkpath also succeeds when the folder exists, so tests can call this in any order.
void screenshot(QWidget& widget, QSize asked, const std::string& name) {
    QDir().mkpath(GLIM_SCREENSHOTS_DIR);
    glim::testing::saveGrab(widget, asked, std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png");
}

// The size the office gives a session pane.
constexpr QSize paneSize{380, 760};

// The hover card at the size the office gives it, which it returns.
QSize showHoverCard(SessionHoverCardView& hover, const SessionCard& card) {
    // The card goes in first because the measurements below are taken from the view that holds it.
    hover.showCard(card, std::nullopt);
    const double width = hover.idealWidth();
    // Rounded up, since rounding down could cut the last pixel: a width of 300.2 gives 301. The
    // height is asked for the unrounded width, which is never wider than the final one.
    const QSize size(static_cast<int>(std::ceil(width)),
                     static_cast<int>(std::ceil(hover.fittingHeight(width))));
    hover.resize(size);
    // Lets pending layout work run, so that texts and pictures taken afterwards see the final
    // arrangement.
    QApplication::processEvents();
    return size;
}

// Each test scripts the model's replies with prepare(), starts the runtime and then claude, holds
// the run at its waiting request to look at the views, and finally decides the request so that
// claude can end.
class SessionPaneWordsRealClaude : public glim::testing::RealClaudeCodeTest {
protected:
    // Qt needs its application object before the first widget is constructed.
    void SetUp() override { glim::testing::qtApplication(); }

    // The characters the office draws, so the pictures show what the owner sees.
    std::shared_ptr<AgentIconRenderer> icons =
        std::make_shared<AgentIconRenderer>(testing::projectRenderer());

    // Returns while claude is still running, because the tests inspect the request it is waiting
    // on. The caller decides the request and then calls wait(); the time limit bounds a run that
    // gets no answer.
    sys::Process run(const std::string& prompt) const {
        return startInWork({GLIM_CLAUDE_CLI_PATH, "-p", "--permission-mode", "default", prompt},
                           claudeEnvironment(), 120s);
    }

    // Uses the snapshot's own time as the present, so the card depends on the snapshot alone and
    // not on when the test gets round to building it.
    static SessionCard cardOf(const Agent& agent, const Snapshot& snapshot) {
        return SessionCard::build(agent, snapshot, snapshot.generatedAt);
    }
};

TEST_F(SessionPaneWordsRealClaude, TheWordsBeforeAWriteAndTheFirstTurnsModelShowWhileItWaits) {
    const std::string sentence = "Now I'll write the config file.";
    prepare([&](const Conversation& conversation) {
        // The script moves on by finished tool calls: 0 results gives the Read, 1 gives the Write
        // under test, 2 or more ends the turn. The Read puts earlier words and an earlier step
        // before the Write, which the pane has to tell apart.
        switch (toolResults(conversation)) {
            case 0:
                return Reply{"Let me look at the project first.",
                             {{"Read", {{"file_path", work + "/notes.txt"}}}}};
            case 1:
                return Reply{sentence,
                             {{"Write", {{"file_path", work + "/config.txt"}, {"content", "a=1\n"}}}}};
            default:
                return Reply{"Done."};
        }
    });
    if (unprepared()) return;
    // Written before claude starts, so the scripted Read finds its file.
    std::ofstream(work + "/notes.txt") << "notes\n";
    adapters::testing::RealRuntime running(configuration());
    ASSERT_TRUE(running.claudeCode());
    sys::Process claude = run("Write the config file.");

    // Refreshed by the predicate for each snapshot that has a lead, so a timeout can report how
    // far the session got.
    std::string last = "no snapshot";
    const auto waiting = running.snapshotWhere(
        [&](const Snapshot& snapshot) {
            const Agent* agent = lead(snapshot);
            if (!agent) return false;
            const SessionCard card = cardOf(*agent, snapshot);
            last = std::to_string(snapshot.approvals.size()) + " waiting, said \"" +
                   card.lastSaid.value_or("") + "\", telemetry " +
                   (agent->telemetry ? toJson(*agent->telemetry).dump() : std::string("none"));
            // The request, the words and the context need not arrive together. Waiting for the
            // approval alone could hand the checks below a snapshot that still lacks the other
            // two. An absent lastSaid compares unequal to the sentence, so it needs no check of
            // its own.
            return !snapshot.approvals.empty() && card.lastSaid == sentence && agent->telemetry &&
                   agent->telemetry->contextUsed;
        },
        patience);
    // The assertion below leaves the test at once, and then nothing would answer the request, so
    // claude is stopped first.
    if (!waiting) claude.kill();
    ASSERT_TRUE(waiting) << "the words before the Write, or the context of the first turn, never reached the "
                            "session while it waited; last: "
                         << last;
    const std::vector<QueueItem> items = running.queue->refresh();
    ASSERT_EQ(items.size(), 1U);
    // The lead can be dereferenced here because the predicate accepts no snapshot without one.
    const SessionCard card = cardOf(*lead(*waiting), *waiting);

    SessionPaneView pane(icons.get());
    pane.resize(paneSize);
    pane.update(card, items.front(), {}, {}, {}, {});
    // Widgets given to deleteLater stay children until this event is handled. Delivering it now
    // keeps findChildren from returning rows that the update has already replaced.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pane.spokenText(), sentence);
    // The lead-up rows are gathered apart from the rest, so that finding "notes.txt" proves it
    // stands in one of them and not merely somewhere in the pane.
    std::vector<std::string> leadUp;
    for (const QWidget* line : pane.findChildren<QWidget*>(QStringLiteral("leadUpLine")))
        leadUp.push_back(joined(texts(*line)));
    const std::vector<std::string> shown = texts(pane);
    EXPECT_TRUE(holds(shown, "LEADING UP TO THIS")) << joined(shown);
    EXPECT_TRUE(holds(leadUp, "notes.txt")) << "the Read leads up to the Write: " << joined(leadUp);
    EXPECT_FALSE(holds(shown, "Let me look at the project first."))
        << "the previous step's words are gone: " << joined(shown);
    // The first turn has not ended, yet its model and context are known.
    auto* facts = pane.findChild<TextLabel*>("session-facts-text");
    ASSERT_NE(facts, nullptr);
    EXPECT_NE(facts->text().toStdString().find("claude-opus-5-6"), std::string::npos)
        << facts->text().toStdString();
    const SessionSummary summary = SessionSummary::build(card, {});
    const std::optional<SessionTelemetry>& telemetry = lead(*waiting)->telemetry;
    // Has to stop the test on failure, since the next check dereferences the context.
    ASSERT_TRUE(summary.header.context) << "the summary knows the context; telemetry "
                                        << (telemetry ? toJson(*telemetry).dump() : std::string("none"));
    EXPECT_TRUE(std::holds_alternative<SessionSummary::Context::Window>(summary.header.context->kind))
        << "the window is known, so the summary draws its bar";
    screenshot(pane, paneSize, "pane-words-before-write");

    SessionHoverCardView hover;
    const QSize hoverSize = showHoverCard(hover, card);
    screenshot(hover, hoverSize, "hover-card-words-before-write");

    // Comes after the views were checked and before wait(): the checks need the request open, and
    // claude cannot finish its turn until it is decided.
    running.queue->decide(items.front(), ApprovalDecision{ApprovalDecision::Approve{}},
                          ResolutionRoute::owner);
    const sys::ProcessResult result = claude.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
}

TEST_F(SessionPaneWordsRealClaude, ASubagentIsNamedByItsTaskAndItsLeadByItsPrompt) {
    const std::string task = "Mark the tree";
    const std::string marker = work + "/tree-marked";
    prepare([&](const Conversation& conversation) {
        // Lead and subagent are served by the same script. The subagent's conversation starts with
        // the prompt from the Agent call below, which tells the two apart, and each one counts
        // only its own tool results.
        if (conversation.beginsWith("Say the tree is marked")) {
            if (toolResults(conversation) == 0)
                return Reply{"Marking it.",
                             {{"Bash", {{"command", "touch " + marker}, {"description", "Mark the tree"}}}}};
            return Reply{"The tree is marked."};
        }
        // The lead's first reply starts the subagent; once that call has returned its result, the
        // lead closes with "Done."
        if (toolResults(conversation) == 0)
            return Reply{"I'll hand this to a helper.",
                         {{"Agent",
                           {{"description", task},
                            {"prompt", "Say the tree is marked after touching the marker."},
                            {"subagent_type", "general-purpose"}}}}};
        return Reply{"Done."};
    });
    if (unprepared()) return;
    adapters::testing::RealRuntime running(configuration());
    const auto adapter = running.claudeCode();
    ASSERT_TRUE(adapter);
    sys::Process claude = run("Mark the tree with a helper.");

    // The subagent's name comes from the lead's call, which its own hooks may overtake for a moment.
    const auto waiting = running.snapshotWhere(
        [&](const Snapshot& snapshot) {
            // Both conditions must hold in one snapshot: a request is waiting, and an agent with a
            // parent already carries the task as its title.
            return !snapshot.approvals.empty() && agentWhere(snapshot, [&](const Agent& agent) {
                return agent.info.parentSessionID.has_value() && agent.info.title == task;
            });
        },
        patience);
    if (!waiting) claude.kill();
    ASSERT_TRUE(waiting) << "the subagent's request never reached the store named by its task";
    // Cannot be null, as the predicate has just found an agent with a parent in this snapshot. It
    // did not look for a lead, which is why that one is asserted below.
    const Agent* child =
        agentWhere(*waiting, [](const Agent& agent) { return agent.info.parentSessionID.has_value(); });
    const Agent* leader = lead(*waiting);
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(child->info.title, task);
    EXPECT_EQ(leader->info.title, "Mark the tree with a helper.");

    const std::vector<QueueItem> items = running.queue->refresh();
    ASSERT_EQ(items.size(), 1U);
    const SessionCard childCard = cardOf(*child, *waiting);
    SessionPaneView pane(icons.get());
    pane.resize(paneSize);
    pane.update(childCard, items.front(), {}, {}, {}, {});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::vector<std::string> paneTexts = texts(pane);
    EXPECT_TRUE(holds(paneTexts, task)) << joined(paneTexts);
    // The line naming the lead may be an accessible name and not a label's text, so both are
    // searched as one string.
    std::string paneWords = joined(paneTexts);
    for (const QWidget* each : pane.findChildren<QWidget*>())
        if (each->isVisibleTo(&pane) && !each->accessibleName().isEmpty())
            paneWords += each->accessibleName().toStdString() + " ";
    EXPECT_NE(paneWords.find("Subagent of Mark the tree with a helper."), std::string::npos)
        << "the lead is named by its title: " << paneWords;
    // Guards against falling back to the start of the parent's session id: for an id beginning
    // "1a2b3c4d-", the pane must not say "Subagent of 1a2b3c4d".
    EXPECT_EQ(paneWords.find("Subagent of " + child->info.parentSessionID->native.substr(0, 8)),
              std::string::npos)
        << "not by its id: " << paneWords;
    screenshot(pane, paneSize, "pane-subagent");

    SessionHoverCardView hover;
    const QSize hoverSize = showHoverCard(hover, childCard);
    const std::vector<std::string> hoverTexts = texts(hover);
    EXPECT_TRUE(holds(hoverTexts, task)) << joined(hoverTexts);
    EXPECT_TRUE(holds(hoverTexts, "Subagent of Mark the tree with a helper.")) << joined(hoverTexts);
    screenshot(hover, hoverSize, "hover-card-subagent");

    const Clock& clock = *Clock::system();
    TeamRosterSource rosters(clock);
    // The provider replies before it returns, so the test reads the roster straight after load()
    // without waiting.
    rosters.setProvider([&](const SessionID& root, const TeamRosterSource::TreeReply& reply) {
        reply(adapter->subagentTree(root, {}));
    });
    // Asked for by the subagent's id, the roster still begins at the lead: the checks below find
    // the lead as its root and the subagent as the only child.
    rosters.load(child->id, *waiting, clock.now(), [](bool) {});
    const std::shared_ptr<const TeamMember> team = rosters.roster(child->id, *waiting);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->name, "Mark the tree with a helper.");
    ASSERT_EQ(team->children.size(), 1U);
    EXPECT_EQ(team->children.front().name, task);
    TeamChartView chart;
    const QSize chartSize(520, 360);
    chart.resize(chartSize);
    chart.updateChart(*team, icons, clock.now());
    QApplication::processEvents();
    const std::vector<std::string> chartTexts = texts(chart);
    EXPECT_TRUE(holds(chartTexts, task)) << joined(chartTexts);
    EXPECT_TRUE(holds(chartTexts, "Mark the tree with a helper.")) << joined(chartTexts);
    screenshot(chart, chartSize, "team-chart-subagent");

    // Lets the subagent's touch command run, after which its script gives the report that is
    // checked as its final reply.
    running.queue->decide(items.front(), ApprovalDecision{ApprovalDecision::Approve{}},
                          ResolutionRoute::owner);

    // Its finish shows as soon as its stop came, with its report, though Claude Code records the
    // end in its own files later.
    const SessionID childID = child->id;
    // The ids are copied because the snapshots awaited below no longer list these agents; from
    // here on they can be found only by id in the roster.
    const SessionID leadID = leader->id;
    // Builds a predicate that is true once no agent has the given id. The inner lambda keeps its
    // own copy of the id, since it outlives the call that made it.
    const auto without = [](const SessionID& id) {
        return [id](const Snapshot& snapshot) {
            return !agentWhere(snapshot, [&](const Agent& agent) { return agent.id == id; });
        };
    };
    const std::optional<Snapshot> finished = running.snapshotWhere(without(childID), patience);
    ASSERT_TRUE(finished) << "the subagent never ended";
    // Loaded again, because the roster read earlier was taken while the subagent was still
    // waiting.
    rosters.load(childID, *finished, clock.now(), [](bool) {});
    const std::shared_ptr<const TeamMember> after = rosters.roster(childID, *finished);
    ASSERT_NE(after, nullptr);
    const TeamMember* done = after->find(childID);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->standing, TeamMember::Standing::done);
    EXPECT_EQ(done->finalReply, "The tree is marked.");

    const sys::ProcessResult result = claude.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    // The lead's session over, the team still names it by its title.
    const std::optional<Snapshot> over = running.snapshotWhere(without(leadID), patience);
    ASSERT_TRUE(over) << "the lead's session never ended";
    rosters.load(childID, *over, clock.now(), [](bool) {});
    const std::shared_ptr<const TeamMember> record = rosters.roster(childID, *over);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, "Mark the tree with a helper.");
    // Both a missing and an empty path are ruled out before back() is used below.
    const std::optional<std::vector<const TeamMember*>> path = record->path(childID);
    ASSERT_TRUE(path && !path->empty());
    // No agent in this snapshot stands for the subagent any more, so its card is built from the
    // team's record: the member itself and the last entry of its path.
    const SessionCard recorded =
        SessionCard::buildForTeamMember(*record->find(childID), *path->back(), *over);
    SessionPaneView ended(icons.get());
    ended.resize(paneSize);
    // Nothing waits now, so no queue item is passed; the record goes in as the team.
    ended.update(recorded, std::nullopt, {}, {}, {}, {}, *record);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::string endedWords;
    for (const QWidget* each : ended.findChildren<QWidget*>())
        if (each->isVisibleTo(&ended) && !each->accessibleName().isEmpty())
            endedWords += each->accessibleName().toStdString() + " ";
    endedWords += joined(texts(ended));
    EXPECT_NE(endedWords.find("Subagent of Mark the tree with a helper."), std::string::npos) << endedWords;
    EXPECT_NE(endedWords.find("DONE"), std::string::npos) << endedWords;
    EXPECT_EQ(ended.spokenText(), "The tree is marked.");
    screenshot(ended, paneSize, "pane-finished-subagent");
}

TEST_F(SessionPaneWordsRealClaude, ADeniedCommandOfSeveralLinesReadsAsItsFirstLineAndItsDenial) {
    // Four lines, of which only the first, "for f in *.txt; do", may appear in the pane's row.
    const std::string command = "for f in *.txt; do\n  echo \"$f\"\ndone\necho finished";
    prepare([&](const Conversation& conversation) {
        // Once a result for the call has come back, here the denial, the script answers with plain
        // text and the run can end normally.
        if (toolResults(conversation) == 0)
            return Reply{"I'll list the text files.",
                         {{"Bash", {{"command", command}, {"description", "List the text files"}}}}};
        return Reply{"Understood."};
    });
    if (unprepared()) return;
    adapters::testing::RealRuntime running(configuration());
    ASSERT_TRUE(running.claudeCode());
    sys::Process claude = run("List the text files.");
    const auto blocked =
        running.snapshotWhere([](const Snapshot& snapshot) { return !snapshot.approvals.empty(); }, patience);
    if (!blocked) claude.kill();
    ASSERT_TRUE(blocked) << "no approval reached the store";
    const std::vector<QueueItem> items = running.queue->refresh();
    ASSERT_EQ(items.size(), 1U);
    // The outcome is kept to check that the queue took this decision as the one that resolved the
    // request.
    const ResolutionOutcome outcome = running.queue->decide(
        items.front(),
        ApprovalDecision{ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}},
        ResolutionRoute::owner);
    EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value));

    const auto denied = running.snapshotWhere(
        [&](const Snapshot& snapshot) {
            const Agent* agent = lead(snapshot);
            // While the request is still open the call has not ended, so such a snapshot is
            // rejected before its card is built.
            if (!agent || !snapshot.approvals.empty()) return false;
            const SessionCard card = cardOf(*agent, snapshot);
            // Looks for an entry that counts as run and as failed, the form in which the denied
            // call is expected in the log.
            return std::ranges::any_of(card.activity, [](const SessionCard::Activity& entry) {
                return entry.kind == SessionCard::Activity::Kind::ran && SessionLog::failed(entry);
            });
        },
        patience);
    // Waited for before the assertion on the snapshot, so claude has ended whether or not the
    // denial showed up. The snapshot found above stays usable after the session is over.
    const sys::ProcessResult result = claude.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    ASSERT_TRUE(denied) << "the denied call never ended in the session's log";

    SessionPaneView pane(icons.get());
    pane.resize(paneSize);
    pane.update(cardOf(*lead(*denied), *denied), std::nullopt, {}, {}, {}, {});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::vector<std::string> shown = texts(pane);
    EXPECT_TRUE(holds(shown, "for f in *.txt; do \u2026")) << joined(shown);
    EXPECT_TRUE(holds(shown, "denied")) << joined(shown);
    EXPECT_FALSE(holds(shown, "\\u")) << "no escaped control characters: " << joined(shown);
    screenshot(pane, paneSize, "pane-denied-command");
}

}  // namespace
}  // namespace glim::app
