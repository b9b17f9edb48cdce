/*
 * Checks StripRoster::render and handoffButton as plain calculations, without a widget: content, a
 * text measurer and a width budget go in, and items, calm text, tone and button come out.
 * FixedWidths makes widths simple multiples of a character count, so the budgets in the tables can
 * be worked out by hand. describe() flattens a roster's items into one string for comparison.
 * Neighbouring budgets, such as 192 and 191, pin the exact point at which the layout gives
 * something up.
 */
#include "GlimScene/tests/OfficeFixtures.hpp"
#include "Tinyquarter/Strip/StripRoster.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;

// Every character 6 points wide, the widest line counting; the hand-off button 7 per
// character and 16 of padding.
struct FixedWidths final : StripTextMeasurer {
    // Counts UTF-8 characters, not bytes: continuation bytes have 10 as their top two bits and are
    // skipped, so "·" is two bytes but counts once. A newline closes a line and the longest line
    // wins: "alpha\nbeta" gives 5, hence a calm width of 30. Empty text gives 0.
    static double characters(const std::string& text) {
        double widest = 0;
        double line = 0;
        for (unsigned char byte : text) {
            if (byte == '\n') {
                widest = std::max(widest, line);
                line = 0;
            } else if ((byte & 0xC0) != 0x80) {
                ++line;
            }
        }
        // The last line has no newline after it, so it is compared here; without this, text on a
        // single line would measure 0.
        return std::max(widest, line);
    }
    double calmWidth(const std::string& text) const override { return 6 * characters(text); }
    double waitAgeWidth(const std::string& label) const override { return 6 * characters(label); }
    double summaryWidth(const std::string& summary) const override { return 6 * characters(summary); }
    double handoffButtonWidth(const std::string& title) const override { return 7 * characters(title) + 16; }
};

// The name ends up in session.native, which is what describe() prints for the agent.
StripContent::AgentItem agent(const std::string& name, GlyphState state) {
    StripContent::AgentItem item;
    item.session = fx::session("codex", name);
    item.variant = SpriteVariantID{"codex"};
    item.state = state;
    return item;
}

StripContent crowd(std::size_t count, GlyphState state = GlyphState::working, std::string calm = "") {
    StripContent content;
    content.calmText = std::move(calm);
    // Names run from s0 upwards in list order, so an expected string shows which agents were kept
    // as well as how many.
    for (std::size_t i = 0; i < count; ++i)
        content.activeAgents.push_back(agent("s" + std::to_string(i), state));
    return content;
}

// Writes one word group per item, in roster order and parted by single spaces; no items give an
// empty string. The last branch takes whatever is left for a summary, and std::get throws there if
// a new kind of item has no branch of its own.
std::string describe(const StripRoster& roster) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    for (const StripRoster::Item& item : roster.items) {
        if (std::holds_alternative<StripRoster::Divider>(item))
            add("divider");
        else if (const auto* head = std::get_if<StripRoster::Head>(&item))
            add("head:" + head->agent.session.native);
        else if (const auto* wait = std::get_if<StripRoster::WaitHead>(&item))
            add("wait:" + wait->agent.session.native + "@" + wait->age);
        else if (const auto* glyph = std::get_if<StripRoster::Glyph>(&item))
            add("glyph:" + glyph->agent.session.native);
        else if (const auto* overflow = std::get_if<StripRoster::Overflow>(&item))
            add("+" + std::to_string(overflow->count));
        else if (const auto* unwatched = std::get_if<StripRoster::Unwatched>(&item))
            add("unwatched:" + unwatched->integration.name);
        else
            add("summary:" + std::get<StripRoster::Summary>(item).text);
    }
    return text;
}

TEST(StripRoster, DegradesInStepsAsTheWidthShrinks) {
    const std::vector<StripContent::UnwatchedItem> integrations = {{"Antigravity", SpriteVariantID{"agy"}},
                                                                   {"ZCode", SpriteVariantID{"zcode"}}};
    StripContent three = crowd(3, GlyphState::working, "3 working");
    three.unwatched = integrations;

    StripContent waiting;
    // One agent of each kind: only the blocked one gets an age below, the errored one keeps a
    // plain head, and the working one is left to the summary.
    waiting.activeAgents = {agent("a", GlyphState::blocked), agent("b", GlyphState::working),
                            agent("c", GlyphState::errored)};
    waiting.waitAges = {{waiting.activeAgents[0].session, ApprovalWaitAge{"45s", false}}};
    // Two requests but only one age, so the "2 waiting" expected below comes from this count and
    // not from the number of ages.
    waiting.waitingCount = 2;
    waiting.workingSummary = "1 working";
    StripContent waitingUnwatched = waiting;
    waitingUnwatched.unwatched = integrations;

    StripContent failing = crowd(3, GlyphState::working, "5 agents");
    // The errored agents go in front, making five in all. The calm text says "5 agents", yet the
    // narrow bar is expected to say "3 working", a figure that has to come from the agents'
    // states.
    failing.activeAgents.insert(failing.activeAgents.begin(),
                                {agent("e1", GlyphState::errored), agent("e2", GlyphState::errored)});
    StripContent failingUnwatched = failing;
    failingUnwatched.unwatched = integrations;

    StripContent chatty = crowd(1, GlyphState::working, "alpha · beta · gamma");

    struct Case {
        const char* name;
        // A reference to one of the contents built above, so cases that differ only in budget or
        // renderer share the same input.
        const StripContent& content;
        double budget;
        bool renderer;
        std::optional<double> pill;
        std::string calm;
        StripRoster::Tone tone;
        std::string items;
    };
    using Tone = StripRoster::Tone;
    const StripContent five = crowd(5);
    const StripContent fifteen = crowd(15);
    const StripContent calmTwo = crowd(2, GlyphState::working, "2 working");
    // A pill of 30 costs 30 + 8, so a budget of 230 leaves 192 and gives the same items as the
    // case without a pill. The overflow counts towards the width as well: fifteen agents at 195
    // get three heads beside "+12", while five at 192 get four beside "+1".
    const Case cases[] = {
        {"ample width: one spare slot for an unwatched integration", three, 1000, true, std::nullopt,
         "3 working", Tone::secondary, "divider head:s0 head:s1 head:s2 unwatched:Antigravity"},
        {"status glyphs without a renderer, and no unwatched heads", three, 1000, false, std::nullopt,
         "3 working", Tone::secondary, "divider glyph:s0 glyph:s1 glyph:s2"},
        {"five agents with room for four", five, 192, true, std::nullopt, "", Tone::secondary,
         "head:s0 head:s1 head:s2 head:s3 +1"},
        {"one point less: three", five, 191, true, std::nullopt, "", Tone::secondary,
         "head:s0 head:s1 head:s2 +2"},
        {"the status pill takes its width and 8", five, 230, true, 30.0, "", Tone::secondary,
         "head:s0 head:s1 head:s2 head:s3 +1"},
        {"fifteen where three fit: the overflow is 27 wide", fifteen, 195, true, std::nullopt, "",
         Tone::secondary, "head:s0 head:s1 head:s2 +12"},
        {"waits: working agents go, waiting ones show their age, no unwatched", waitingUnwatched, 1000, true,
         std::nullopt, "Not watching Antigravity, ZCode", Tone::secondary,
         "divider wait:a@45s head:c summary:1 working"},
        {"waits and no room: the count and the first age", waiting, 0, true, std::nullopt,
         "2 waiting · 45s\n1 working", Tone::caution, ""},
        {"no room, errors: the plural error line over the working line", failing, 0, true, std::nullopt,
         "2 errors\n3 working", Tone::negative, ""},
        {"no room, errors and unwatched integrations", failingUnwatched, 0, true, std::nullopt,
         "2 errors\nNot watching", Tone::negative, ""},
        {"no room, nothing waiting, no errors: the calm text stays", calmTwo, 0, true, std::nullopt,
         "2 working", Tone::secondary, ""},
        {"long calm text: its first two parts on two lines", chatty, 150, true, std::nullopt, "alpha\nbeta",
         Tone::secondary, "divider head:s0"},
    };
    const FixedWidths widths;
    for (const Case& c : cases) {
        // The limit of 4 binds even at a width of 1000: three heads leave one slot, so only the
        // first of the two unwatched integrations gets in.
        const StripRoster roster = StripRoster::render({.content = c.content,
                                                        .measurer = widths,
                                                        .hasIconRenderer = c.renderer,
                                                        .agentLimit = 4,
                                                        .statusPillWidth = c.pill,
                                                        .handoff = std::nullopt,
                                                        .widthBudget = c.budget});
        EXPECT_EQ(roster.calmText, c.calm) << c.name;
        EXPECT_EQ(roster.calmTone, c.tone) << c.name;
        EXPECT_EQ(describe(roster), c.items) << c.name;
    }
    // The line shown drops "5 agents" in favour of the errors, but the tooltip still carries it
    // behind the error count. The inputs not named here keep their defaults.
    const StripRoster errors =
        StripRoster::render({.content = failing, .measurer = widths, .widthBudget = 0});
    EXPECT_EQ(errors.calmToolTip, "2 errors · 5 agents");
}

TEST(StripRoster, TheHandoffButtonShortensItsTitleAsTheBudgetShrinks) {
    const FixedWidths widths;
    const HandoffIndicator indicator{2, 1};
    struct Case {
        double budget;
        std::string title;
    };
    // At 7 per character and 16 of padding, the 22 characters of the full title need 170 and the
    // 10 of "2 handoffs" need 86; one point less moves on to the next shorter title. The shortest
    // is used even at 0, because there is nothing left to fall back to.
    const Case cases[] = {{170, "2 handoffs · 1 writing"},
                          {169, "2 handoffs"},
                          {86, "2 handoffs"},
                          {85, "\u2709\uFE0E 2"},
                          {0, "\u2709\uFE0E 2"}};
    for (const Case& c : cases) {
        const auto button = StripRoster::handoffButton(widths, indicator, c.budget);
        ASSERT_TRUE(button) << c.budget;
        EXPECT_EQ(button->title, c.title) << c.budget;
        // The tooltip keeps the full wording however short the title gets.
        EXPECT_EQ(button->toolTip, "View 2 handoffs · 1 writing") << c.budget;
    }
    // Without an indicator there is no button, however much room there is.
    EXPECT_EQ(StripRoster::handoffButton(widths, std::nullopt, 1000), std::nullopt);

    // In the bar the button's budget leaves the roster its allowance: 52 with no agents.
    const StripContent empty;
    // 138 less 52 leaves exactly 86, the smallest budget in the table above that still gives "2
    // handoffs".
    const StripRoster roster = StripRoster::render(
        {.content = empty, .measurer = widths, .handoff = indicator, .widthBudget = 52 + 86});
    ASSERT_TRUE(roster.handoff);
    EXPECT_EQ(roster.handoff->title, "2 handoffs");
}

}  // namespace
}  // namespace glim::app
