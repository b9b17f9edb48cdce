#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::agy::testing {

// A stand-in for agy under a temporary HOME. It keeps what it was given in $HOME/agy (argv, the
// environment, its input, its working directory's files), prints what the test put there, may
// sleep, leaves a grandchild behind, writes the run's brain folder, and cleans it on
// `conversations clean -y <id>` unless told to fail.
struct FakeAgy {
    glim::testing::TemporaryDirectory directory{"glim-agy-fake"};
    std::string home = directory.path("home");
    std::string control = home + "/agy";
    std::string executable = directory.path("agy");
    static constexpr const char* conversation = "3f2e1d0c-b9a8-4776-8554-433221100fed";

    FakeAgy() {
        std::filesystem::create_directories(control);
        std::ofstream(executable) << R"sh(#!/bin/sh
c="$HOME/agy"
case "$1" in
--version) printf '%s\n' "$@" > "$c/argv.version"; [ -f "$c/version-sleep" ] && sleep "$(cat "$c/version-sleep")"; cat "$c/version"; exit 0 ;;
models) [ -f "$c/models-sleep" ] && sleep "$(cat "$c/models-sleep")"; cat "$c/models"; exit 0 ;;
usage) cat "$c/usage"; exit 0 ;;
conversations) printf '%s\n' "$@" > "$c/argv.clean"; [ -f "$c/clean-fails" ] && exit 1
  rm -rf "$HOME/.gemini/antigravity-cli/brain/$4"; exit 0 ;;
esac
printf '%s\n' "$@" > "$c/argv.run"
env | sort > "$c/env.run"
pwd > "$c/pwd.run"
cp -R . "$c/rundir"
cat > "$c/input"
mkdir -p "$HOME/.gemini/antigravity-cli/brain/3f2e1d0c-b9a8-4776-8554-433221100fed"
sh -c 'sleep 60 >/dev/null 2>&1 & echo $! > "$HOME/agy/grandchild"'
head -n 1 "$c/stream"
[ -f "$c/run-sleep" ] && sleep "$(cat "$c/run-sleep")"
tail -n +2 "$c/stream"
)sh";
        ::chmod(executable.c_str(), 0755);
        set("version", "1.6.2 (stand-in)\n");
        set("models", "Available models:\n  * gemini-3-pro-high (default)\n  * gemini-3-flash-low\n");
    }

    void set(const std::string& name, const std::string& contents) const {
        std::ofstream(control + "/" + name) << contents;
    }
    std::string read(const std::string& name) const {
        std::ifstream file(control + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    bool has(const std::string& name) const { return std::filesystem::exists(control + "/" + name); }
    std::string brain() const { return home + "/.gemini/antigravity-cli/brain/" + conversation; }

    // A valid stream for `model` with the given result member.
    static std::string stream(const std::string& model, const std::string& result) {
        const std::string id = conversation;
        return R"({"event":"init","conversation_id":")" + id + R"(","init":{"model":")" + model +
               R"(","permission_mode":"strict"}})"
               "\n"
               R"({"event":"step_update","step_update":{"conversation_id":")" +
               id +
               R"(","step_type":"tool","tool_name":"run_command","state":"ERROR"}})"
               "\n"
               R"({"event":"result","result":{"conversation_id":")" +
               id + R"(","status":"SUCCESS",)" + result + "}}\n";
    }
};

}  // namespace glim::agy::testing
