/*
 * Runs the built helper as a child process and reads back the spool it leaves behind. A test
 * passes arguments and standard input to runHelper, which joins them with an environment from
 * helperEnvironment and returns the finished process's result. The spool readers build on each
 * other: readWhole gives the bytes, spoolLines splits them, and spoolRecords parses each line as
 * JSON.
 */
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Process/Process.hpp"

extern char** environ;

namespace glim::hooks::testing {

inline constexpr const char* helperPath = GLIM_HELPER_PATH;

// The test's own environment (sanitizer options included) without the internal-run marker,
// with `extra` on top.
inline std::vector<std::string> helperEnvironment(const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // The split is at the first '=', so A=b=c gives A the value b=c. emplace keeps the first
        // entry when a name is repeated.
        variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    // Erased before `extra` is applied, so a test can still set the marker itself by passing it
    // there.
    variables.erase("GLIMAGENTS_INTERNAL_RUN");
    for (const auto& [name, value] : extra) variables[name] = value;
    return sys::environmentFrom(variables);
}

// Runs `glim` with the arguments after its name and `input` on its standard input.
inline sys::ProcessResult runHelper(std::vector<std::string> arguments, std::string input,
                                    const std::map<std::string, std::string>& extraEnvironment = {}) {
    sys::ProcessOptions options;
    options.arguments = {helperPath};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = helperEnvironment(extraEnvironment);
    options.input = sys::InputBytes{std::move(input)};
    // Bounds a helper that hangs, which would otherwise hold up the whole test run.
    options.timeLimit = std::chrono::seconds(60);
    return sys::runProcess(options);
}

inline bool fileExists(const std::string& path) {
    struct stat status {};
    // stat follows links, so a dangling link counts as absent, while a folder counts as present.
    return ::stat(path.c_str(), &status) == 0;
}

inline std::string readWhole(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file; fileExists
    // tells the two apart.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The spool's lines without their line feeds; a missing spool has none.
inline std::vector<std::string> spoolLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string contents = readWhole(path);
    std::size_t start = 0;
    for (std::size_t end; (end = contents.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(contents.substr(start, end - start));
    // A last line without its line feed still counts: "a\nb" gives a and b, while "a\n" gives only
    // a.
    if (start < contents.size()) lines.push_back(contents.substr(start));
    return lines;
}

inline std::vector<nlohmann::json> spoolRecords(const std::string& path) {
    std::vector<nlohmann::json> records;
    for (const std::string& line : spoolLines(path)) records.push_back(json::parseJson(line));
    return records;
}

}  // namespace glim::hooks::testing
