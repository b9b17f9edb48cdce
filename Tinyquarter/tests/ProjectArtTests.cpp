/*
 * Draws the icons, portraits and badges of every shipped agent variant and its child form from the
 * art the build made, and checks that each comes out, and each icon at its size. The variants are
 * read from the manifest, so one added with an idle pose is tested without a change here.
 */
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"

#include "GlimTesting/QtApplication.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Style = AgentIconRenderer::Style;

using testing::projectRenderer;
using testing::shippedVariants;

TEST(ProjectArt, EveryVariantAndItsChildHasIconsInEveryState) {
    AgentIconRenderer renderer = projectRenderer();
    const auto variants = shippedVariants(renderer.manifest());
    // The loops below check nothing for an empty list, so a build with missing art has to fail at
    // this line.
    ASSERT_GE(variants.size(), 10u);
    for (const std::string& variant : variants) {
        for (const std::string& form : {variant, variant + "-child"}) {
            for (const GlyphState state : allGlyphStates)
                for (const Style style : {Style::head, Style::body}) {
                    const auto icon = renderer.icon({form}, state, style, std::nullopt);
                    ASSERT_TRUE(icon) << form;
                    EXPECT_EQ(icon->size(), style == Style::head ? QSize(18, 18) : QSize(24, 32)) << form;
                }
            ASSERT_TRUE(renderer.character({form}, Style::head, true, std::nullopt)) << form;
        }
    }
    EXPECT_EQ(renderer.badgeFrames(GlyphState::working).size(), 4u);
    EXPECT_FALSE(renderer.recoveryBadgeFrames().empty());
    EXPECT_FALSE(renderer.sleepingBadgeFrames().empty());
    EXPECT_EQ(renderer.unwatchedBadge().size(), 1u);
    for (const PortraitState state : allPortraitStates) EXPECT_TRUE(renderer.stateBadge(state));
}

}  // namespace
}  // namespace glim::app
