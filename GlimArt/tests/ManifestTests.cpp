/*
 * Covers the path from a manifest file to the manifest in memory and back. Malformed files must
 * name the exact place of the problem, files that cannot be read must be told apart from missing
 * ones, and a manifest written out as JSON must load as an equal value. Every load goes through a
 * real file in a temporary directory, as the loader takes a path and not a text.
 */
#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimTesting/HeldFifo.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace glim::art {
namespace {

// Loads the text from a file and returns only the detail of the error, without the sentence that
// description() puts around it, so the table below stays short.
std::string malformedDetail(const std::string& text) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.write("art-manifest.json", text);
    try {
        ArtManifestLoader::load(path);
    } catch (const ArtError& error) {
        EXPECT_EQ(error.kind(), ArtError::Kind::manifestMalformed) << error.description();
        return error.detail();
    }
    // FAIL() would return without a value, which a function returning a string cannot do.
    // ADD_FAILURE records the failure and lets the remaining cases run.
    ADD_FAILURE() << "loaded: " << text;
    return {};
}

// A fragment, not a whole document: each case puts the opening brace before it and adds the
// animations, and sometimes props, after it. It declares the required tiles so that only the fault
// under test remains.
const std::string sheets =
    R"(sheets: {door: {path: "door.png", frameWidth: 16, frameHeight: 32}}, tiles: {}, )";

TEST(ArtManifestLoader, DecodingDetailsNameTheKeyPath) {
    // A detail gives the path to the value, with dots between keys and a zero-based index for list
    // elements; frames[1] is the second frame. A size of [16] is blamed on size[1], the element
    // that is absent. A problem at the top level has no path in front. In the last case the text
    // is not valid JSON5, so line and column stand in place of a path.
    const std::pair<std::string, std::string> cases[] = {
        {"{sheets: {}, animations: {}}", "missing \"tiles\""},
        {"{sheets: {a: {path: 'a.png', frameWidth: 16}}, animations: {}, tiles: {}}",
         "sheets.a: missing \"frameHeight\""},
        {"{" + sheets + "animations: {}, props: {'office/desk-lamp': {path: 'l.png', size: [16, 16, 1]}}}",
         "props.office/desk-lamp.size: a size is exactly [width, height] — got a third element"},
        {"{" + sheets + "animations: {}, props: {'office/desk-lamp': {path: 'l.png', size: [0, 16]}}}",
         "props.office/desk-lamp.size: sizes must be positive: [0, 16]"},
        {"{" + sheets + "animations: {}, props: {'office/desk-lamp': {path: 'l.png', size: [16]}}}",
         "props.office/desk-lamp.size[1]: expected two integers, found one"},
        {"{" + sheets + "animations: {'door/open': {sheet: 'door', frames: [[0, 0], [-1, 2]]}}}",
         "animations.door/open.frames[1]: grid cells are counted from the top-left and cannot be negative: "
         "[-1, 2]"},
        {"{" + sheets + "animations: {'door/open': {sheet: 'door', frames: [[0, 0, 1]]}}}",
         "animations.door/open.frames[0]: a grid cell is exactly [column, row] — got a third element"},
        {"{" + sheets + "animations: {'door/open': {sheet: 7, frames: []}}}",
         "animations.door/open.sheet: expected a string"},
        {"{sheets: [", "line 1, column 11: expected a value or ']', found the end of the text"},
    };
    for (const auto& [text, detail] : cases) EXPECT_EQ(malformedDetail(text), detail) << text;
}

TEST(ArtManifestLoader, LoadsJson5WithDefaultsAndIgnoresUnknownKeys) {
    testing::TemporaryDirectory directory;
    // \"shiny\" sits inside a sheet and \"extra\" at the top level, so unknown keys are tried at
    // both depths. Props and hair vendors are omitted and must come out empty, unlike tiles, which
    // may be empty but not missing.
    const std::string path = directory.write("art-manifest.json", R"(// the office
{
  sheets: {door: {path: 'door.png', frameWidth: 16, frameHeight: 32, shiny: true,},},
  animations: {'door/open': {sheet: 'door', frames: [[0, 0], [1, 0],], fps: 20}},
  tiles: {}, extra: [1, 2],
})");
    const ArtManifest manifest = ArtManifestLoader::load(path);
    EXPECT_TRUE(manifest.props.empty());
    EXPECT_TRUE(manifest.hairVendors.empty());
    EXPECT_EQ(manifest.animations.at("door/open").frames, (std::vector<GridCell>{{0, 0}, {1, 0}}));
}

TEST(ArtManifestLoader, MissingAndUnreadableManifests) {
    testing::TemporaryDirectory directory;
    try {
        ArtManifestLoader::load(directory.path("none.json"));
        FAIL();
    } catch (const ArtError& error) {
        EXPECT_EQ(error.description(), "art manifest not found at " + directory.path("none.json"));
    }
    // A folder exists at the path, so the answer must be \"could not be read\" and not \"not
    // found\".
    std::filesystem::create_directory(directory.path("folder"));
    try {
        ArtManifestLoader::load(directory.path("folder"));
        FAIL();
    } catch (const ArtError& error) {
        EXPECT_EQ(error.kind(), ArtError::Kind::manifestUnreadable);
        // Only the beginning is compared; the reason after the colon is left open.
        EXPECT_TRUE(error.description().starts_with("art manifest at " + directory.path("folder") +
                                                    " could not be read: "));
    }
    // Held open by its writer, a named pipe would keep the read, and the window, waiting.
    const testing::HeldFifo pipe(directory.path("pipe.json"));
    try {
        ArtManifestLoader::load(pipe.path());
        FAIL();
    } catch (const ArtError& error) {
        EXPECT_EQ(error.kind(), ArtError::Kind::manifestUnreadable);
        // The message has to name the pipe as the cause, not merely report a failed read.
        EXPECT_NE(error.description().find(pipe.path() + " is a named pipe"), std::string::npos)
            << error.description();
    }
}

TEST(ArtManifest, RoundTripsThroughItsJsonForm) {
    // Entries with every optional value filled stand beside bare ones, so both writing a value and
    // leaving it out are tested.
    ArtManifest manifest;
    manifest.sheets["characters/claude"] = {"characters/claude.png", 16, 32, "#ff0000",
                                            ArtHair{"#7a4a2c", {"#7a4a2c", "#5a3420"}, "#6b5a4e"}};
    manifest.sheets["door"] = {"door.png", 16, 32, {}, {}};
    manifest.animations["door/open"] = {"door", {{0, 0}, {3, 1}}, 20, 40};
    // Has neither rate, and must load again without them instead of gaining defaults.
    manifest.animations["door/shut"] = {"door", {{0, 0}}, {}, {}};
    manifest.tiles["floor/lounge"] = {"door", {2, 0}};
    manifest.props["office/rug"] = {"props/rug.png", {40, 22}};
    manifest.hairVendors["copper"] = {"#c8643c", {"anthropic"}, {"claude"}};
    testing::TemporaryDirectory directory;
    const std::string text =
        json::writeJson(toJson(manifest), {json::KeyOrder::sorted, json::Layout::pretty});
    // Compares whole manifests, so a field lost on either side of the trip fails here.
    EXPECT_EQ(ArtManifestLoader::load(directory.write("m.json", text)), manifest);
    // Relies on the sorted keys: \"door/open\", which does have a fastFps, is written before
    // \"door/shut\", so a search starting at the latter finds the key only if an absent rate was
    // written.
    EXPECT_EQ(text.find("\"fastFps\"", text.find("door/shut")), std::string::npos);
}

TEST(ArtError, DescriptionsAndEquality) {
    EXPECT_EQ(ArtError::sheetUnreadable("door", "/a/door.png").description(),
              "sheet \"door\" at /a/door.png is not a readable image");
    EXPECT_EQ(ArtError::unknownTile("floor at 3,4").description(),
              "manifest declares no tile named \"floor at 3,4\"");
    EXPECT_EQ(ArtError::mixedTileFrameSizes("16×16, 32×32").description(),
              "tile entries span sheets with different frame sizes — one tile grid per set: 16×16, 32×32");
    EXPECT_EQ(ArtError::unknownProp("a"), ArtError::unknownProp("a"));
    // The same detail with a different kind is a different error.
    EXPECT_FALSE(ArtError::unknownProp("a") == ArtError::unknownSheet("a"));
}

}  // namespace
}  // namespace glim::art
