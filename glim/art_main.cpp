// glim-art: the art set's development tool, not installed. `build` turns the text art into
// images and a manifest, `verify` reports every problem of an art set, `placeholders` draws
// stand-ins for the images a manifest names but that do not exist yet.

#include "GlimArt/Build/ArtBuilder.hpp"
#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Placeholders/PlaceholderArt.hpp"
#include "GlimArt/Verify/ArtVerifier.hpp"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <QGuiApplication>

#include <cstdio>

namespace {

// Has no failure status of its own: an exception goes up to `main`, which prints it and returns 1.
int build(const std::string& sources, const std::string& out) {
    glim::art::buildArtDirectory(sources, out);
    return 0;
}

int verify(const std::string& manifest, const std::string& artDirectory) {
    using Severity = glim::art::ArtFinding::Severity;
    // One error is enough to fail the run, but the loop goes on so that later findings are printed
    // too. Warnings alone leave the exit status at 0.
    bool failed = false;
    for (const auto& finding : glim::art::verifier::verify(manifest, artDirectory)) {
        failed = failed || finding.severity == Severity::error;
        fmt::print("{}: {}\n", finding.severity == Severity::error ? "error" : "warning", finding.message);
    }
    return failed ? 1 : 0;
}

int placeholders(const std::string& manifest, const std::string& artDirectory) {
    for (const auto& result :
         glim::art::placeholders::write(glim::art::ArtManifestLoader::load(manifest), artDirectory)) {
        // An action other than `Wrote` is reported as a kept image, and no size is printed for it.
        if (const auto* wrote = std::get_if<glim::art::PlaceholderWrite::Wrote>(&result.action))
            fmt::print("wrote {} ({}×{}) for {}\n", result.relativePath, wrote->width, wrote->height,
                       result.name);
        else
            fmt::print("kept {} for {}\n", result.relativePath, result.name);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Image plug-ins (GIF) load through the application object; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Stands before the parsing and the commands, so that it exists for as long as images are read
    // or written.
    QGuiApplication application(argc, argv);
    CLI::App app("glim-art: build, verify and stand in for the office art");
    // Exactly one subcommand is accepted, which lets all three share `first` and `second`: only
    // the chosen one fills them.
    app.require_subcommand(1);
    std::string first;
    std::string second;
    auto* buildCommand = app.add_subcommand("build", "build the text art in SOURCES into OUT");
    buildCommand->add_option("SOURCES", first)->required();
    buildCommand->add_option("OUT", second)->required();
    auto* verifyCommand = app.add_subcommand("verify", "print a line per problem; exit 1 on an error");
    verifyCommand->add_option("MANIFEST", first)->required();
    verifyCommand->add_option("ARTDIR", second)->required();
    auto* placeholderCommand = app.add_subcommand("placeholders", "write stand-ins for missing images");
    placeholderCommand->add_option("MANIFEST", first)->required();
    placeholderCommand->add_option("ARTDIR", second)->required();
    // Returns from `main` by itself on a parse error or a request for help, so the code below sees
    // complete arguments.
    CLI11_PARSE(app, argc, argv);
    try {
        if (buildCommand->parsed()) return build(first, second);
        if (verifyCommand->parsed()) return verify(first, second);
        // Needs no test: with one subcommand required and the other two ruled out, this is the one
        // left.
        return placeholders(first, second);
    } catch (const std::exception& error) {
        // Turns an exception from any of the three commands into one line on stderr and exit
        // status 1, the same status that `verify` gives for an error.
        std::fprintf(stderr, "glim-art: %s\n", error.what());
        return 1;
    }
}
