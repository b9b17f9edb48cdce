/*
 * Checks how a snapshot of agents and requests is reduced to a single icon: one sprite variant,
 * one state and an optional model. A table of snapshots pins the order of precedence, and a second
 * test covers what the model holds when telemetry is partial. The constructor does the whole
 * reduction, so a case just builds a presentation and reads its fields.
 */
#include "Tinyquarter/AgentIcon/AgentIconPresentation.hpp"

#include "GlimScene/tests/OfficeFixtures.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;

const SessionID a = fx::session("claude-code", "a");
const SessionID b = fx::session("claude-code", "b");
const SessionID c = fx::session("claude-code", "c");

// Replaces the agent's whole telemetry, so anything the fixture put there is dropped.
Agent withModel(Agent agent, std::optional<std::string> provider, std::optional<std::string> model) {
    SessionTelemetry telemetry;
    telemetry.provider = std::move(provider);
    telemetry.model = std::move(model);
    agent.telemetry = telemetry;
    return agent;
}

TEST(AgentIconPresentation, PicksTheAgentThatStandsForAll) {
    struct Case {
        const char* name;
        Snapshot snapshot;
        std::string variant;
        GlyphState state;
    };
    // Requests outrank agent states: two idle agents still give blocked, and the variant comes
    // from the agent behind the winning request. The larger fixture number is the older request,
    // so the question at 60 beats the approval at 30 and picks pi. Approval c has no agent in its
    // snapshot, so that case keeps blocked but falls back to neutral, although a working pi is
    // there.
    const std::vector<Case> cases = {
        {"the older request wins",
         fx::snapshot({fx::agent(a, fx::idle(), 10, "pi"), fx::agent(b, fx::idle(), 10, "zcode")},
                      {fx::approval(b, "r1", 30)}, {fx::question(a, "q1", 60)}),
         "pi", GlyphState::blocked},
        {"on equal times the approval wins",
         fx::snapshot({fx::agent(a, fx::idle(), 10, "pi"), fx::agent(b, fx::idle(), 10, "zcode")},
                      {fx::approval(b, "r1", 30)}, {fx::question(a, "q1", 30)}),
         "zcode", GlyphState::blocked},
        {"a request without its agent",
         fx::snapshot({fx::agent(a, fx::working(), 10, "pi")}, {fx::approval(c, "r1", 30)}), "neutral",
         GlyphState::blocked},
        {"an error after a working agent",
         fx::snapshot({fx::agent(a, fx::working(), 10, "pi"), fx::agent(b, fx::errored(), 10, "zcode")}),
         "zcode", GlyphState::errored},
        {"the first working agent",
         fx::snapshot({fx::agent(a, fx::idle(), 10, "pi"), fx::agent(b, fx::working(), 10, "zcode"),
                       fx::agent(c, fx::working(), 10, "codex")}),
         "zcode", GlyphState::working},
        {"only idle agents",
         fx::snapshot({fx::agent(a, fx::idle(), 10, "pi"), fx::agent(b, fx::idle(), 10, "zcode")}), "pi",
         GlyphState::quiet},
        {"a sub-agent", fx::snapshot({fx::childAgent(a, b, fx::working(), "pi")}), "pi-child",
         GlyphState::working},
        {"a child variant keeps one suffix", fx::snapshot({fx::childAgent(a, b, fx::working(), "pi-child")}),
         "pi-child", GlyphState::working},
        {"nobody", fx::snapshot({}), "neutral", GlyphState::quiet},
    };
    for (const Case& test : cases) {
        const AgentIconPresentation presentation(test.snapshot);
        EXPECT_EQ(presentation.variant.rawValue, test.variant) << test.name;
        EXPECT_EQ(presentation.state, test.state) << test.name;
    }
    EXPECT_EQ(AgentIconPresentation(fx::snapshot({})), AgentIconPresentation::neutral());
}

TEST(AgentIconPresentation, TakesTheModelThatTheTelemetryKnows) {
    const AgentIconPresentation onlyModel(
        fx::snapshot({withModel(fx::agent(a, fx::working()), std::nullopt, "gpt-5")}));
    ASSERT_TRUE(onlyModel.model);
    EXPECT_EQ(onlyModel.model->model, "gpt-5");
    // A model without a provider still counts as known; with neither value there is no model at
    // all.
    EXPECT_FALSE(onlyModel.model->provider);
    const AgentIconPresentation neither(
        fx::snapshot({withModel(fx::agent(a, fx::working()), std::nullopt, std::nullopt)}));
    EXPECT_FALSE(neither.model);
}

}  // namespace
}  // namespace glim::app
