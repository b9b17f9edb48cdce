#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include "GlimTesting/QtApplication.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Style = AgentIconRenderer::Style;

AgentIconRenderer projectRenderer() {
    glim::testing::qtApplication();
    const std::string directory = GLIM_ART_BUILD_DIR;
    return AgentIconRenderer(OfficeArtLocation(directory + "/art-manifest.json", directory));
}

// The variants whose idle pose the art ships, children included.
std::vector<std::string> shippedVariants(const art::ArtManifest& manifest) {
    std::vector<std::string> variants;
    const std::string suffix = "/idle/south";
    for (const auto& [name, animation] : manifest.animations) {
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            variants.push_back(name.substr(0, name.size() - suffix.size()));
        }
    }
    return variants;
}

TEST(ProjectArt, EveryVariantAndItsChildHasIconsInEveryState) {
    AgentIconRenderer renderer = projectRenderer();
    const auto variants = shippedVariants(renderer.manifest());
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
