#include "Tinyquarter/Activity/SessionRail.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/ApprovalDiffView/ApprovalDiffView.hpp"
#include "Tinyquarter/SessionCardView/SessionCardWidget.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace glim {
namespace {

using Tone = app::SessionCard::Tone;

// A working session; `tick` changes the signal's value only.
app::SessionCard cardOf(int tick = 0) {
    app::SessionCard card;
    card.session = {HarnessID{"claude-code"}, "bench"};
    card.harnessName = "Claude Code";
    card.accentHex = "#D97757";
    card.variant = SpriteVariantID::neutral();
    card.contextFraction = 0.4;
    card.contextLeft = "120.0k / 200.0k left";
    card.contextSummary = "80.0k / 200.0k";
    card.lastSaid = "All tests pass.";
    card.rows = {
        {.label = "title", .value = "Refactor the parser"},
        {.label = "state", .value = "working \u00b7 Bash"},
        {.label = "context", .value = "80.0k / 200.0k", .tone = Tone::quiet},
        {.label = "model", .value = "claude-opus-5-6"},
        {.label = "signal", .value = std::to_string(tick) + "s ago \u00b7 PostToolUse", .tone = Tone::quiet},
        {.label = "repo", .value = "glim"}};
    for (int i = 0; i < 10; ++i)
        card.activity.push_back({.kind = app::SessionCard::Activity::Kind::ran,
                                 .text = "make step " + std::to_string(i),
                                 .isFinal = true,
                                 .id = 10 - i});
    return card;
}

const Date now{10'000};

// A lead whose output holds `entries` calls of `entryBytes` each and ends on what it said, of
// `saidBytes`, with 50 subagents beside it in the snapshot.
Snapshot sessionsWith(std::size_t entries, std::size_t entryBytes, std::size_t saidBytes) {
    SessionInfo info{.id = {{"claude-code"}, "lead"},
                     .workingDirectory = sys::parseUrl("file:///work/glim").value(),
                     .startedAt = now.advanced(-600)};
    Agent lead(info, HarnessID{"claude-code"}, SpriteVariantID::neutral(), AgentState{AgentState::Working{}},
               now);
    for (std::size_t i = 0; i < entries; ++i)
        lead.appendOutput(OutputEntry::make(
            {.kind = OutputEntry::Kind::tool,
             .text = "Bash make step " + std::to_string(i) + " " + std::string(entryBytes, 'x'),
             .timestamp = now.advanced(-static_cast<double>(entries - i)),
             .isFinal = true,
             .toolName = "Bash",
             .maximumLength = entryBytes + 64}));
    lead.appendOutput(OutputEntry::make({.kind = OutputEntry::Kind::assistant,
                                         .text = std::string(saidBytes, 's'),
                                         .timestamp = now,
                                         .isFinal = true,
                                         .maximumLength = saidBytes}));
    Snapshot snapshot{.generatedAt = now, .stallThreshold = 60};
    snapshot.agents.emplace_back(std::move(lead));
    for (int i = 0; i < 50; ++i) {
        SessionInfo child{.id = {{"claude-code"}, "child" + std::to_string(i)},
                          .workingDirectory = info.workingDirectory,
                          .startedAt = now.advanced(-60),
                          .parentSessionID = info.id};
        snapshot.agents.emplace_back(Agent(child, HarnessID{"claude-code"}, SpriteVariantID::neutral(),
                                           AgentState{AgentState::Working{}}, now));
    }
    return snapshot;
}

// What the event loop does after each update: the posted events (layout, polish) and then the
// deferred deletions. Left queued, the events would pile up and each deletion would scan them all.
void flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The shipped art, so the pane draws its portrait as in the program.
app::AgentIconRenderer& icons() {
    static app::AgentIconRenderer renderer(
        app::OfficeArtLocation(std::string(GLIM_ART_BUILD_DIR) + "/art-manifest.json", GLIM_ART_BUILD_DIR));
    return renderer;
}

void BM_PaneFirstBuild(benchmark::State& state) {
    const app::SessionCard card = cardOf();
    for (auto _ : state) {
        app::SessionPaneView pane(&icons());
        pane.update(card, std::nullopt, {}, {}, {}, {});
        flush();
    }
}
BENCHMARK(BM_PaneFirstBuild);

void BM_PaneUpdateUnchanged(benchmark::State& state) {
    const app::SessionCard card = cardOf();
    app::SessionPaneView pane(&icons());
    pane.update(card, std::nullopt, {}, {}, {}, {});
    for (auto _ : state) {
        pane.update(card, std::nullopt, {}, {}, {}, {});
        flush();
    }
    if (pane.portraitBuildCount() != 1) state.SkipWithError("an unchanged card built the portrait again");
}
BENCHMARK(BM_PaneUpdateUnchanged);

// The lead's teaser and pane shown afresh from its card.
void showCardAndPane(benchmark::State& state, const Snapshot& snapshot) {
    app::SessionCardWidget teaser(std::nullopt, app::SessionCardView::Style::teaser);
    app::SessionPaneView pane(&icons());
    const app::SessionCard card = app::SessionCard::build(*snapshot.agents.front(), snapshot, now);
    for (auto _ : state) {
        teaser.update(std::nullopt, std::nullopt);
        teaser.update(card, std::nullopt);
        pane.update(std::nullopt, std::nullopt, {}, {}, {}, {});
        pane.update(card, std::nullopt, {}, {}, {}, {});
        flush();
    }
}

void BM_CardAndPaneFullBuffer(benchmark::State& state) {
    showCardAndPane(state, sessionsWith(Agent::outputBufferLimit, 64 * 1024, 1 << 20));
}
BENCHMARK(BM_CardAndPaneFullBuffer);

void BM_CardAndPaneShortBuffer(benchmark::State& state) {
    showCardAndPane(state, sessionsWith(10, 80, 200));
}
BENCHMARK(BM_CardAndPaneShortBuffer);

void BM_TeaserRefreshInPlace(benchmark::State& state) {
    app::SessionCardWidget teaser(std::nullopt, app::SessionCardView::Style::teaser);
    const app::SessionCard first = cardOf(1);
    const app::SessionCard second = cardOf(2);
    teaser.update(first, std::nullopt);
    const int builds = teaser.buildCount();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        teaser.update(flip ? second : first, std::nullopt);
    }
    if (teaser.buildCount() != builds) state.SkipWithError("a value change rebuilt the card");
}
BENCHMARK(BM_TeaserRefreshInPlace);

void BM_TeaserRebuild(benchmark::State& state) {
    app::SessionCardWidget teaser(std::nullopt, app::SessionCardView::Style::teaser);
    const app::SessionCard card = cardOf(1);
    for (auto _ : state) {
        teaser.update(std::nullopt, std::nullopt);
        teaser.update(card, std::nullopt);
        flush();
    }
}
BENCHMARK(BM_TeaserRebuild);

ApprovalFileChange previewOf(std::string preview) {
    return {.path = "/work/glim/src/parser.cpp",
            .format = ApprovalFileChange::Format::diff,
            .preview = std::move(preview),
            .additions = 1,
            .deletions = 1,
            .note = {}};
}

std::string diffLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i % 3 == 0   ? "+"
                 : i % 3 == 1 ? "-"
                              : " ") +
                std::string("    value = parse(tokens, ") + std::to_string(i) + ");\n";
    return text;
}

// One step of 16 points through the box's listing, down for many lines, sideways for one long
// line, and painted as the screen would be.
void scrollThrough(benchmark::State& state, const ApprovalFileChange& change, Qt::Orientation orientation) {
    app::ApprovalDiffView box(change);
    box.resize(360, 420);
    box.show();
    QApplication::processEvents();
    QScrollBar* bar =
        orientation == Qt::Vertical ? box.scroll().verticalScrollBar() : box.scroll().horizontalScrollBar();
    if (bar->maximum() < 160) state.SkipWithError("the listing does not scroll");
    for (auto _ : state) {
        bar->setValue(bar->value() + 16 > bar->maximum() ? 0 : bar->value() + 16);
        QApplication::processEvents();
    }
}

void BM_DiffScrollHundredLines(benchmark::State& state) {
    scrollThrough(state, previewOf(diffLines(100)), Qt::Vertical);
}
BENCHMARK(BM_DiffScrollHundredLines);

// The transport's limit, 2,000 lines.
void BM_DiffScrollLimitLines(benchmark::State& state) {
    scrollThrough(state, previewOf(diffLines(2000)), Qt::Vertical);
}
BENCHMARK(BM_DiffScrollLimitLines);

// The transport's other limit, 128 KiB, on one line.
void BM_DiffScrollLongLine(benchmark::State& state) {
    scrollThrough(state, previewOf("+" + std::string(128 * 1024 - 1, 'x')), Qt::Horizontal);
}
BENCHMARK(BM_DiffScrollLongLine);

QueueItem editOf(const ApprovalFileChange& change) {
    ApprovalRequest request{.id = {"edit"},
                            .session = {HarnessID{"claude-code"}, "bench"},
                            .operation = "Edit parser.cpp",
                            .toolName = "Edit",
                            .filePaths = {change.path},
                            .proposedChanges = std::vector{change},
                            .requestedAt = now};
    return QueueItem{.request = PendingRequest{request},
                     .risk = OperationRisk::unclassified,
                     .files = {.reportsFilePaths = true, .reportsApprovalDiff = true},
                     .canResolveHere = true};
}

// A rebuild of the pane showing an edit, its diff area placed as the request area places it.
void rebuildShowing(benchmark::State& state, const QueueItem& item, bool expanded) {
    const app::SessionCard card = cardOf();
    app::SessionPaneView pane(&icons());
    pane.resize(380, 700);
    QWidget area;
    auto* column = new QVBoxLayout(&area);
    const auto place = [&] {
        pane.update(card, item, {}, {}, {}, {});
        while (QLayoutItem* placed = column->takeAt(0)) {
            if (placed->widget() && placed->widget()->parentWidget() == &area) delete placed->widget();
            delete placed;
        }
        for (QWidget* view : pane.diffArea().views(item, pane.card())) column->addWidget(view);
        flush();
    };
    place();
    if (expanded) pane.toggleDiff();
    place();
    const app::ApprovalDiffView* box = pane.diffArea().view();
    for (auto _ : state) place();
    if (pane.diffArea().view() != box) state.SkipWithError("the rebuild made a new preview box");
}

void BM_PaneRebuildTwentyLineDiff(benchmark::State& state) {
    rebuildShowing(state, editOf(previewOf(diffLines(20))), false);
}
BENCHMARK(BM_PaneRebuildTwentyLineDiff);

void BM_PaneRebuildExpandedDiff(benchmark::State& state) {
    rebuildShowing(state, editOf(previewOf(diffLines(2000))), true);
}
BENCHMARK(BM_PaneRebuildExpandedDiff);
// A working session whose output holds `entries` finished calls and ends on what it said.
Agent followedSession(std::size_t entries) {
    SessionInfo info{.id = {{"claude-code"}, "followed"},
                     .workingDirectory = sys::parseUrl("file:///work/glim").value(),
                     .startedAt = now.advanced(-600)};
    Agent agent(info, HarnessID{"claude-code"}, SpriteVariantID::neutral(), AgentState{AgentState::Working{}},
                now);
    for (std::size_t i = 0; i < entries; ++i)
        agent.appendOutput(OutputEntry::make({.kind = OutputEntry::Kind::tool,
                                              .text = "Bash make step " + std::to_string(i),
                                              .timestamp = now.advanced(-static_cast<double>(entries - i)),
                                              .isFinal = true,
                                              .toolName = "Tool " + std::to_string(i % 7)}));
    agent.appendOutput(OutputEntry::make(
        {.kind = OutputEntry::Kind::assistant, .text = "All steps ran.", .timestamp = now, .isFinal = true}));
    return agent;
}

Snapshot snapshotOf(Agent agent) {
    Snapshot snapshot{.generatedAt = now, .stallThreshold = 60};
    snapshot.agents.emplace_back(std::move(agent));
    return snapshot;
}

std::unique_ptr<app::SessionPaneView> paneOver(const Snapshot& snapshot) {
    auto pane = std::make_unique<app::SessionPaneView>(&icons());
    pane->now = [] { return now; };
    pane->mouseIsDownInside = [] { return false; };
    // The host's log, made once: what is measured is the pane's work with it.
    pane->logProvider = [log = app::sessionLog(*snapshot.agents.front(), std::nullopt)](const SessionID&) {
        return std::optional(log);
    };
    pane->resize(320, 520);
    return pane;
}

const Snapshot& fullSession() {
    static const Snapshot snapshot = snapshotOf(followedSession(Agent::outputBufferLimit));
    return snapshot;
}

void BM_FollowFirstRender(benchmark::State& state) {
    const Snapshot& snapshot = fullSession();
    const app::SessionCard card = app::SessionCard::build(*snapshot.agents.front(), snapshot, now);
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = paneOver(snapshot);
        pane->update(card, std::nullopt, {}, {}, {}, {});
        flush();
        state.ResumeTiming();
        pane->setFollowing(true);
        state.PauseTiming();
        pane.reset();
        flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FollowFirstRender);

void BM_FollowRenderUnchanged(benchmark::State& state) {
    const Snapshot& snapshot = fullSession();
    const app::SessionCard card = app::SessionCard::build(*snapshot.agents.front(), snapshot, now);
    auto pane = paneOver(snapshot);
    pane->update(card, std::nullopt, {}, {}, {}, {});
    pane->setFollowing(true);
    const int avatars = pane->followFace().avatarBuildCount();
    for (auto _ : state) {
        pane->update(card, std::nullopt, {}, {}, {}, {});
        flush();
    }
    if (pane->followFace().avatarBuildCount() != avatars)
        state.SkipWithError("an unchanged card built the avatar again");
}
BENCHMARK(BM_FollowRenderUnchanged);

void tailOver(benchmark::State& state, std::size_t entries) {
    const Snapshot snapshot = snapshotOf(followedSession(entries));
    const app::SessionCard card = app::SessionCard::build(*snapshot.agents.front(), snapshot, now);
    auto pane = paneOver(snapshot);
    for (auto _ : state) {
        pane->update(card, std::nullopt, {}, {}, {}, {});
        flush();
    }
}

void BM_TailOverFullLog(benchmark::State& state) {
    tailOver(state, Agent::outputBufferLimit);
}
BENCHMARK(BM_TailOverFullLog);

void BM_TailOverShortLog(benchmark::State& state) {
    tailOver(state, 10);
}
BENCHMARK(BM_TailOverShortLog);

}  // namespace
}  // namespace glim

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return glim::bench::runAgainstBudgets(
        argc, argv,
        {
            {"BM_PaneUpdateUnchanged", "BM_PaneFirstBuild", 0.5},
            // The full buffer is 6 MB of output and 1 MB said in one unbreakable word, which is
            // shaped whole to learn that it takes one line: measured 2.0–2.6.
            {"BM_CardAndPaneFullBuffer", "BM_CardAndPaneShortBuffer", 3.0},
            {"BM_TeaserRefreshInPlace", "BM_TeaserRebuild", 0.2},
            {"BM_DiffScrollLimitLines", "BM_DiffScrollHundredLines", 2.0},
            {"BM_DiffScrollLongLine", "BM_DiffScrollHundredLines", 2.0},
            {"BM_PaneRebuildExpandedDiff", "BM_PaneRebuildTwentyLineDiff", 1.5},
            {"BM_FollowRenderUnchanged", "BM_FollowFirstRender", 0.3},
            {"BM_TailOverFullLog", "BM_TailOverShortLog", 1.5},
        });
}
