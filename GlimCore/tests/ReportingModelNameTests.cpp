/*
 * Checks the filter that admits a model name for reporting. Cleaning comes first, then the text
 * either passes unchanged, gives no name when nothing is left, or is replaced by one shared custom
 * value, which keeps paths, hosts and personal names out of reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "GlimCore/Reporting/ReportingModelName.hpp"

namespace glim {
namespace {

TEST(ReportingModelName, AdmitsPlainModelIdentifiers) {
    for (const char* name : {"claude-sonnet-4-5", "gpt-5-codex", "anthropic/claude-opus-4", "qwen3:32b",
                             "llama-3.1-8b", "abcdefghijklmnopqrstuvwx", "o3"})
        EXPECT_EQ(ReportingModelName::admit(name), ReportingModelName{name}) << name;
    EXPECT_EQ(ReportingModelName::admit(" gpt-4o "), ReportingModelName{"gpt-4o"});
    // The zero width space and the control character are removed, not treated as grounds for the
    // custom value.
    EXPECT_EQ(ReportingModelName::admit("\u200Bgpt-4o\x07"), ReportingModelName{"gpt-4o"});
}

TEST(ReportingModelName, EmptyOnceCleanedIsNoName) {
    for (const char* name : {"", "   ", " \x01 \u200D "})
        EXPECT_EQ(ReportingModelName::admit(name), std::nullopt);
}

TEST(ReportingModelName, AnythingThatCouldIdentifyBecomesCustom) {
    const std::string sixtyFive(65, 'a');
    // Small differences from the admitted names decide: anthropic/claude-opus-4 passes with one
    // slash but two slashes do not, and qwen3:32b passes but model:8080 does not.
    const char* names[] = {
        "gpt 4o",
        "-gpt",
        "modèle",
        "/Users/someone/models/llama.gguf",
        "llama.gguf",
        "file:/models/x",
        "10.0.0.5",
        "fe80::1",
        "fe80:0:0:1",
        "eu.west.gateway",
        "mac-studio.lan",
        "openrouter/anthropic/claude",
        "user@gpu-box",
        "claude-3.5.sonnet",
        "a1b2c3d4e5f6g7h8i9j0k1l2",
        "home/model",
        "x/.hidden",
        "model:8080",
        "my-laptop-model",
        "ghp_abc",
        "team/sk-proj",
        "xoxb-thing",
        "AKIAEXAMPLE",
        "box.internal",
        "weights.safetensors",
    };
    for (const char* name : names)
        EXPECT_EQ(ReportingModelName::admit(name), ReportingModelName::custom()) << name;
    // The longest admitted name has 64 characters.
    EXPECT_EQ(ReportingModelName::admit(sixtyFive), ReportingModelName::custom());
    EXPECT_EQ(ReportingModelName::admit(std::string(64, 'a')), ReportingModelName{std::string(64, 'a')});
}

}  // namespace
}  // namespace glim
