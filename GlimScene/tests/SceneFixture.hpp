/*
 * Gives each scene test a running office built from the project's art manifest, with placeholder
 * pictures in a temporary directory. Tests apply snapshots to it, step its clock by hand and look
 * up its nodes by name.
 */
#pragma once

#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Placeholders/PlaceholderArt.hpp"
#include "GlimScene/Scene/OfficeScene.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "OfficeFixtures.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace glim::scene::fixtures {

inline constexpr double escalationSeconds = 30;

inline art::ArtManifest projectManifest() {
    return art::ArtManifestLoader::load(std::string(GLIM_ART_BUILD_DIR) + "/art-manifest.json");
}

// The office on placeholder pictures of the project's manifest, its clock stepped by the test.
class OfficeSceneTest : public ::testing::Test {
public:
    void SetUp() override {
        manifest = projectManifest();
        // The pictures must be on disk before make, whose loader reads them from this directory.
        art::placeholders::write(manifest, directory.path());
        scene = make();
        // Scenes are made paused; a test that calls make itself has to do this too.
        scene->setPaused(false);
    }

    std::shared_ptr<OfficeScene> make(OfficeLayout layout = OfficeLayout::standard()) {
        return OfficeScene::make(std::make_shared<art::SheetLoader>(manifest, directory.path()), manifest,
                                 std::move(layout), escalationSeconds);
    }

    // Steps the scene clock in frames of 1/60 s.
    void run(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so run(1.3) takes 78 steps even if the product
        // falls just short of 78.
        const int frames = static_cast<int>(seconds * 60 + 0.5);
        for (int frame = 0; frame < frames; ++frame) {
            scene->update(1.0 / 60);
        }
    }

    std::shared_ptr<sg::Node> node(const std::string& name) const {
        // Looks at the scene's direct children only; a node nested in a character is not found.
        for (const auto& child : scene->children()) {
            if (child->name() == name) {
                return child;
            }
        }
        return nullptr;
    }

    int count(const std::string& prefix) const {
        int found = 0;
        for (const auto& child : scene->children()) {
            found += child->name().starts_with(prefix);
        }
        return found;
    }

    // Declared before the scene, so it is destroyed after it and the files outlast their reader.
    glim::testing::TemporaryDirectory directory{"glim-office"};
    art::ArtManifest manifest;
    std::shared_ptr<OfficeScene> scene;
};

}  // namespace glim::scene::fixtures
