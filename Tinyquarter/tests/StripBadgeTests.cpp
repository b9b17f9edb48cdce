/*
 * Renders the strip bar, the windowed bar and the tucked tab, and checks them through the roster
 * or content they computed, the text offered to tooltips and assistive technology, and the pixels
 * of a grab. The strip bar gets fx::baseDate as the present time, the same date the recovery times
 * are built from, so those spans are fixed. Tests that grab the bar hide the office before showing
 * it. Several pixel checks depend on the bar's layout, such as its first item starting at x 34.
 */
#include "Tinyquarter/tests/OfficeFixture.hpp"

#include "Tinyquarter/Geometry/TuckedTabFrame.hpp"
#include "Tinyquarter/Strip/StripController.hpp"
#include "Tinyquarter/Strip/StripTabView.hpp"
#include "Tinyquarter/Windowed/WindowedModeController.hpp"

#include <gtest/gtest.h>

#include <QAccessible>

#include <cstdlib>

namespace glim::app {
namespace {

// What assistive technology is told of the bar's painted heads, left to right.
std::vector<std::string> spokenHeads(StripBarView& bar) {
    std::vector<std::string> names;
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(&bar);
    // Without an accessible interface the list stays empty, so a caller's comparison fails instead
    // of the loop using a null pointer.
    if (line == nullptr) return names;
    for (int index = 0; index < line->childCount(); ++index) {
        QAccessibleInterface* child = line->child(index);
        // Painted heads have no QObject behind them; a graphic child that has one is a real object
        // and is passed over.
        if (child != nullptr && child->role() == QAccessible::Graphic && child->object() == nullptr) {
            // The index must survive the way from parent to child and back, and a spoken head must
            // cover some area of the screen.
            EXPECT_EQ(line->indexOfChild(child), index);
            EXPECT_FALSE(child->rect().isEmpty());
            names.push_back(child->text(QAccessible::Name).toStdString());
        }
    }
    return names;
}

const SessionID stalled = fx::session("claude-code", "stalled");
const SessionID watched = fx::session("codex", "watched");

// An agent stopped at its usage limit, retried automatically in 25 seconds, beside a watched one.
Snapshot recovering(bool withJob) {
    Agent stopped =
        fx::agent(stalled, AgentState{AgentState::Errored{{.summary = "usage limit"}}}, 10, "claude");
    Snapshot snapshot = fx::snapshot({stopped, fx::agent(watched, fx::working(), 10, "codex")});
    // Recovery is enabled with or without a job, so the two forms of this snapshot differ in the
    // job alone.
    snapshot.recovery.enabled = true;
    snapshot.recovery.supportedHarnesses = {stalled.harness};
    // Scheduled 75 seconds before the base date and due 25 after it: 75 of 100 seconds have gone,
    // which puts the timer part of the way through its course.
    if (withJob)
        snapshot.recovery.jobs.emplace(stalled,
                                       RecoveryJobSnapshot{.session = stalled,
                                                           .phase = RecoveryJobSnapshot::Phase::waiting,
                                                           .kind = RecoveryFailureKind::quota,
                                                           .dueAt = fx::baseDate.advanced(25),
                                                           .scheduledAt = fx::baseDate.advanced(-75),
                                                           .requiresEnabled = true,
                                                           .attempt = 2});
    return snapshot;
}

TEST_F(OfficeFixture, TheBarsHeadsCarryTheirRecoveryTimerAndWatcher) {
    auto office = makeOffice();
    StripController bar(*office, defaults);
    office->setPreferredHidden(true);
    office->hide();
    bar.show();
    const WatchBadges badges{{watched, WatchBadge{"Codex", {"codex"}, true}}};
    bar.setWatchBadges(badges);
    bar.update(recovering(true), fx::baseDate);
    const std::optional<StripRoster> roster = bar.bar().roster();
    ASSERT_TRUE(roster);
    std::vector<StripContent::AgentItem> heads;
    for (const StripRoster::Item& item : roster->items)
        if (const auto* head = std::get_if<StripRoster::Head>(&item)) heads.push_back(head->agent);
    // An assertion, since the indexing below needs both heads to be there.
    ASSERT_EQ(heads.size(), 2u);
    ASSERT_TRUE(heads[0].recovery) << "the errored agent first, with its mark";
    ASSERT_TRUE(heads[0].recovery->timerStep);
    EXPECT_EQ(heads[1].watch, badges.at(watched));
    // The picture with both marks. Each later grab takes one mark away and must differ from the
    // grab before it, so a difference can be laid to that mark.
    const QImage both = bar.panel()->grab().toImage();
    savePng(*bar.panel(), "bar-recovery-and-watch");

    // Sweeps the middle row pixel by pixel and keeps a tip only when it differs from the last one
    // kept. Pixels without a tip are skipped, so one label across a whole head gives one entry,
    // and a second entry would mean that another head has a tip as well.
    std::vector<std::string> tips;
    for (int x = 0; x < bar.bar().width(); ++x)
        if (const auto tip = bar.bar().toolTipAt({x, StripBarView::height / 2});
            tip && (tips.empty() || tips.back() != *tip))
            tips.push_back(*tip);
    EXPECT_EQ(tips, std::vector<std::string>{heads[0].recovery->label})
        << "the mark's label over its head alone";
    EXPECT_TRUE(heads[0].recovery->label.starts_with("Usage limit · retry at ")) << heads[0].recovery->label;
    // Name, state and mark are joined by commas, and the errored head speaks the same recovery
    // label that its tooltip shows.
    EXPECT_EQ(spokenHeads(bar.bar()),
              (std::vector<std::string>{"claude, errored, " + heads[0].recovery->label,
                                        "codex, working, Watched by Codex"}));

    bar.setWatchBadges({});
    const QImage unwatched = bar.panel()->grab().toImage();
    EXPECT_NE(unwatched, both) << "the watcher's badge is drawn";
    // The watcher is already gone, so the job is the one thing that changes between this picture
    // and the last.
    bar.update(recovering(false), fx::baseDate);
    EXPECT_NE(bar.panel()->grab().toImage(), unwatched) << "the recovery timer stands in for the error badge";
    savePng(*bar.panel(), "bar-errored-without-recovery");
}

// The integration watch's unwatched harnesses reach both bars' content, whether they come before
// or after the first snapshot, and a later list replaces the earlier one.
TEST_F(OfficeFixture, BothBarsShowTheUnwatchedHarnessesTheyAreGiven) {
    const UnwatchedHarnesses codex{{"Codex", SpriteVariantID{"codex"}}};
    // Shares its Codex entry with the shorter list, so a setter that appended instead of replacing
    // would show that entry twice.
    const UnwatchedHarnesses both{{"Claude Code", SpriteVariantID{"claude"}}, codex.front()};
    const Snapshot snapshot = fx::snapshot({fx::agent(watched, fx::working(), 10, "codex")});

    auto office = makeOffice();
    StripController bar(*office, defaults);
    bar.setUnwatched(codex);
    bar.update(snapshot, fx::baseDate);
    ASSERT_TRUE(bar.content());
    EXPECT_EQ(bar.content()->unwatched, codex) << "a list given before the first snapshot is kept";
    bar.setUnwatched(both);
    EXPECT_EQ(bar.content()->unwatched, both);
    // An empty list is a value too: it clears what was shown and does not leave the old list
    // standing.
    bar.setUnwatched({});
    EXPECT_TRUE(bar.content()->unwatched.empty());

    // Here the snapshot comes first and the list second, the reverse of the bar above. No further
    // update() is made, so the setter alone must refresh the content.
    WindowedModeController window(makeOffice(), AppEdition::standard, defaults);
    window.update(snapshot, std::nullopt);
    window.setUnwatched(both);
    ASSERT_TRUE(window.bar().content());
    EXPECT_EQ(window.bar().content()->unwatched, both) << "the window's bar draws again with the list";
    window.setUnwatched(codex);
    EXPECT_EQ(window.bar().content()->unwatched, codex);
}

// The owner-status pill is outlined, not filled, in the office's own tag colour for the status.
TEST_F(OfficeFixture, TheBarsOwnerStatusPillIsOutlinedInTheOfficeTagColour) {
    auto office = makeOffice();
    StripController bar(*office, defaults);
    office->setPreferredHidden(true);
    office->hide();
    bar.show();
    const QColor background(30, 31, 36);
    // Compares red, green and blue separately: the tolerance is the largest difference allowed in
    // each channel, and alpha is not looked at.
    const auto near = [](QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    };
    struct Case {
        OwnerStatus status;
        const char* name;
        QColor tag;
    };
    for (const Case& c : {Case{OwnerStatus::busy, "busy", QColor(100, 167, 232)},
                          Case{OwnerStatus::away, "away", QColor(232, 163, 61)},
                          Case{OwnerStatus::off, "off", QColor(198, 85, 69)}}) {
        SCOPED_TRACE(c.name);
        bar.update(fx::snapshot({fx::agent(watched, fx::working(), 10, "codex")}, {}, {}, c.status),
                   fx::baseDate);
        savePng(*bar.panel(), std::string("bar-pill-") + c.name);
        const QImage image = bar.bar().grab().toImage();
        const int middle = StripBarView::height / 2;
        // The pill starts after the grip, at x 34; find its left border on the middle row.
        int left = -1;
        // Tries x 30 to 39 and stops at the first pixel more than 2 away from the background in
        // some channel. If there is none, left stays -1 and the assertion ends the test before
        // that value is used as a coordinate.
        for (int x = 30; x < 40 && left < 0; ++x)
            if (!near(image.pixelColor(x, middle), background, 2)) left = x;
        ASSERT_GE(left, 0) << "no pill border";
        QColor border;
        // The border is the tag colour at 0.4 over the background. For busy, red is 0.4 × 100 +
        // 0.6 × 30 = 58, green about 85 and blue about 114; the tolerance of 6 absorbs rounding
        // and blending.
        border.setRgbF(0.4f * c.tag.redF() + 0.6f * background.redF(),
                       0.4f * c.tag.greenF() + 0.6f * background.greenF(),
                       0.4f * c.tag.blueF() + 0.6f * background.blueF());
        EXPECT_TRUE(near(image.pixelColor(left, middle), border, 6))
            << "border at 0.4: " << image.pixelColor(left, middle).name().toStdString();
        // Two pixels in from the border is already inside the pill, where a fill would tint the
        // background.
        EXPECT_TRUE(near(image.pixelColor(left + 2, middle), background, 2)) << "no fill inside the outline";
        bool lettered = false;
        // One pixel near the full tag colour is enough to prove the letters. The border cannot
        // pass for one: for busy its red is about 58 against 100, far outside the tolerance of 8.
        for (int x = left; x < left + 40 && !lettered; ++x)
            for (int y = middle - 6; y <= middle + 6 && !lettered; ++y)
                lettered = near(image.pixelColor(x, y), c.tag, 8);
        EXPECT_TRUE(lettered) << "the letters are the tag colour";
    }
}

TEST_F(OfficeFixture, TheTuckedTabCarriesTheAmberWaitingBadge) {
    const sg::Size size = tuckedTabSize(FloatingPanelTuckEdge::right);
    const QColor amber(0xE8, 0xA3, 0x3D);
    // Zero adds nothing to the tip, one takes the singular, and 150 is still spelled out in full.
    for (const auto& [waiting, tip] :
         std::vector<std::pair<std::size_t, std::string>>{{0, "Show Overlay"},
                                                          {1, "Show Overlay, 1 request waiting"},
                                                          {12, "Show Overlay, 12 requests waiting"},
                                                          {150, "Show Overlay, 150 requests waiting"}}) {
        SCOPED_TRACE(waiting);
        StripTabView tab;
        tab.resize(static_cast<int>(size.width), static_cast<int>(size.height));
        tab.setEdge(FloatingPanelTuckEdge::right);
        tab.setWaitingCount(waiting);
        EXPECT_EQ(tab.toolTip().toStdString(), tip);
        // The comparison below works both ways: amber has to be there for a count above zero and
        // has to be missing at zero.
        const QImage image = tab.grab().toImage();
        // Above the digits, inside the badge on the on-screen part's top inner corner.
        EXPECT_EQ(image.pixelColor(12, 2) == amber, waiting > 0)
            << image.pixelColor(12, 2).name().toStdString();
    }
}

// Waiting heads, the count of those left out and the working summary after a gap.
TEST_F(OfficeFixture, TheBarsWaitHeadsAreFramedAndTheOverflowKeepsAGap) {
    auto office = makeOffice();
    StripController bar(*office, defaults);
    office->setPreferredHidden(true);
    office->hide();
    bar.show();
    std::vector<Agent> agents;
    std::vector<ApprovalRequest> approvals;
    // Eight agents hold one request each, more than the bar shows, so some end up in the overflow.
    // The first gets 400 and the others 21 to 27, which makes it the escalated one whose frame is
    // looked for below.
    for (int i = 0; i < 8; ++i) {
        const SessionID id = fx::session("codex", "wait" + std::to_string(i));
        agents.push_back(fx::agent(id, fx::working(), 10, "codex"));
        approvals.push_back(fx::approval(id, "r" + std::to_string(i), i == 0 ? 400 : 20 + i));
    }
    // These three have no request, so they appear only through the summary at the end of the
    // roster.
    for (int i = 0; i < 3; ++i)
        agents.push_back(fx::agent(fx::session("pi", "work" + std::to_string(i)), fx::working()));
    bar.update(fx::snapshot(agents, approvals), fx::baseDate);
    savePng(*bar.panel(), "bar-waits-overflow-working");
    const std::optional<StripRoster> roster = bar.bar().roster();
    ASSERT_TRUE(roster);
    // With fewer than two items the unsigned size() - 2 below would wrap round to a huge index.
    ASSERT_GE(roster->items.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<StripRoster::WaitHead>(roster->items.front()));
    EXPECT_TRUE(std::holds_alternative<StripRoster::Overflow>(roster->items[roster->items.size() - 2]));
    EXPECT_TRUE(std::holds_alternative<StripRoster::Summary>(roster->items.back()));
    // The first wait head's frame: a 24-point square in the caution colour around its face.
    const QImage image = bar.bar().grab().toImage();
    // The frame is centred in the bar's height, so this is the row of its top edge.
    const int top = (StripBarView::height - 24) / 2;
    // Counts pixels with strong red and weak blue along that row, each comparison adding 0 or 1.
    // Asking for 14 of the frame's 24 leaves room for corners and blended pixels.
    int framed = 0;
    for (int x = 34; x < 120; ++x)
        framed += image.pixelColor(x, top).red() > 150 && image.pixelColor(x, top).blue() < 120;
    EXPECT_GE(framed, 14) << "the escalated head's top edge in amber";
    const std::vector<std::string> spoken = spokenHeads(bar.bar());
    ASSERT_FALSE(spoken.empty());
    const auto* first = std::get_if<StripRoster::WaitHead>(&roster->items.front());
    // The age is taken from the roster, so this checks that speech and picture agree without
    // fixing how an age is written.
    EXPECT_EQ(spoken.front(), "codex, waiting " + first->age);
}

}  // namespace
}  // namespace glim::app
