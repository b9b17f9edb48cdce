/*
 * Gives tests a shell script in place of pi and reads back what the script saw. The two sides
 * share a record folder: setters write the version, reply and status files the script prints from,
 * and getters read the numbered files it leaves behind. Replies must therefore be set before the
 * run that should print them.
 */
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::pi::testing {

// A stand-in `pi` that answers --version as told and records every other run: its arguments, its
// environment, its working directory and its input, then prints the scripted reply.
class FakePi {
public:
    // Version checks exit before numbering, so they leave no record. Other runs take the count of
    // existing argv files as their number: 0 for the first, 1 for the second. The script reads its
    // input to the end before replying, so the caller has to close it.
    FakePi() {
        std::filesystem::create_directories(folder.path("bin"));
        executable =
            folder.write("bin/pi",
                         "#!/bin/sh\n"
                         "record='" +
                             folder.path("record") +
                             "'\n"
                             "if [ \"$1\" = --version ]; then\n"
                             "  [ -f \"$record/hang\" ] && sleep 30\n"
                             "  cat \"$record/version-out\"; cat \"$record/version-err\" >&2; exit 0\n"
                             "fi\n"
                             "n=$(ls \"$record\" | grep -c '^argv-')\n"
                             "printf '%s\\n' \"$@\" > \"$record/argv-$n\"\n"
                             "env > \"$record/env-$n\"\n"
                             "pwd > \"$record/cwd-$n\"\n"
                             "cat > \"$record/input-$n\"\n"
                             "cat \"$record/reply\"\n"
                             "exit $(cat \"$record/status\")\n");
        ::chmod(executable.c_str(), 0755);
        std::filesystem::create_directories(folder.path("record"));
        // The default release is on the tested lists for explain and watch, so tests reach their
        // run without the isolation probe.
        version("1.8.0\n");
        reply("", 0);
    }

    // An empty first argument with text in the second imitates a pi that prints its version on
    // standard error.
    FakePi& version(const std::string& standardOutput, const std::string& standardError = "") {
        folder.write("record/version-out", standardOutput);
        folder.write("record/version-err", standardError);
        return *this;
    }
    // Delays version checks by 30 seconds, beyond the default limit of 10. It stays in force for
    // the life of this object.
    FakePi& hang() {
        folder.write("record/hang", "");
        return *this;
    }
    // The reply is kept for all later runs until it is replaced.
    FakePi& reply(const std::string& text, int status = 0) {
        folder.write("record/reply", text);
        folder.write("record/status", std::to_string(status));
        return *this;
    }

    // How many runs other than --version were made.
    std::size_t runs() const {
        // Counts upwards to the first missing number, which works because the script numbers its
        // runs without gaps.
        std::size_t count = 0;
        while (std::filesystem::exists(folder.path("record/argv-" + std::to_string(count)))) ++count;
        return count;
    }
    // One line per argument, so an argument that contains a line break comes back as several
    // entries.
    std::vector<std::string> arguments(std::size_t run = 0) const {
        std::vector<std::string> lines;
        std::istringstream text(read("argv-" + std::to_string(run)));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    std::map<std::string, std::string> environment(std::size_t run = 0) const {
        std::map<std::string, std::string> variables;
        std::istringstream text(read("env-" + std::to_string(run)));
        for (std::string line; std::getline(text, line);) {
            // Splits at the first "=", so "A=b=c" gives "b=c". Lines without one, such as the rest
            // of a multi-line value, are dropped.
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos) variables[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return variables;
    }
    std::string workingDirectory(std::size_t run = 0) const {
        std::string text = read("cwd-" + std::to_string(run));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    std::string input(std::size_t run = 0) const { return read("input-" + std::to_string(run)); }

    glim::testing::TemporaryDirectory folder{"glim-fake-pi"};
    std::string executable;

private:
    // A missing file reads as empty text, so check runs() first when the difference matters.
    std::string read(const std::string& name) const {
        std::ifstream file(folder.path("record/" + name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
};

}  // namespace glim::pi::testing
