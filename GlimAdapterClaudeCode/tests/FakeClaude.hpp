#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude::testing {

// A shell script standing in for the claude command-line tool. Each call records its arguments,
// environment (without PWD and OLDPWD, which the shell sets), standard input and working directory,
// then answers as the test told it for the call: by its number when the test set that call up
// (replyToCall), else by its kind: "version" (--version), "auth" (auth status) or "run" (anything
// else). For that key it waits to be killed after creating started.<key> when told to hold, posts
// one tool-free model request to $ANTHROPIC_BASE_URL when told to post, creates a file when told
// to, prints reply.<key> and exits with status.<key> (0 when absent).
class FakeClaude {
public:
    struct Call {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string input;
        std::string workingDirectory;
    };

    // The script is `<directory>/<folder>/claude`, so that the folder can stand for a PATH entry.
    explicit FakeClaude(const std::string& directory, const std::string& folder = "bin")
        : folder_(directory + "/" + folder), records_(folder_ + "-records") {
        std::filesystem::create_directories(folder_);
        std::filesystem::create_directories(records_);
        std::ofstream(path(), std::ios::binary) << script(records_);
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
    }

    std::string path() const { return folder_ + "/claude"; }
    const std::string& folder() const { return folder_; }
    // Where started.<kind> appears.
    std::string record(std::string_view name) const { return records_ + "/" + std::string(name); }

    FakeClaude& reply(std::string_view kind, const std::string& output, int status = 0) {
        write("reply." + std::string(kind), output);
        write("status." + std::string(kind), std::to_string(status));
        return *this;
    }
    FakeClaude& replyToCall(int number, const std::string& output, int status = 0) {
        write("call." + std::to_string(number), "");
        return reply(std::to_string(number), output, status);
    }
    FakeClaude& hold(std::string_view key) {
        write("hold." + std::string(key), "");
        return *this;
    }
    FakeClaude& post(std::string_view key) {
        write("post." + std::string(key), "");
        return *this;
    }
    // `path` is taken from the working directory of the call.
    FakeClaude& create(std::string_view key, const std::string& path) {
        write("create." + std::string(key), path);
        return *this;
    }

    std::vector<Call> calls() const {
        std::vector<Call> result;
        for (int number = 1; std::filesystem::exists(record("args." + std::to_string(number))); ++number) {
            const std::string n = std::to_string(number);
            Call call;
            call.arguments = fields(read("args." + n));
            for (const std::string& entry : fields(read("env." + n))) {
                const std::size_t equals = entry.find('=');
                if (equals != std::string::npos)
                    call.environment[entry.substr(0, equals)] = entry.substr(equals + 1);
            }
            call.input = read("input." + n);
            call.workingDirectory = read("cwd." + n);
            if (!call.workingDirectory.empty()) call.workingDirectory.pop_back();
            result.push_back(std::move(call));
        }
        return result;
    }

private:
    static std::string script(const std::string& records) {
        return "#!/bin/sh\n"
               "R='" +
               records +
               "'\n"
               "n=$(( $(/bin/cat \"$R/count\" 2>/dev/null || echo 0) + 1 )); echo $n > \"$R/count\"\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$R/args.$n\"\n"
               "/usr/bin/env -0 -u PWD -u OLDPWD > \"$R/env.$n\"\n"
               "/bin/cat > \"$R/input.$n\"\n"
               "/bin/pwd > \"$R/cwd.$n\"\n"
               "kind=run\n"
               "[ \"$1\" = --version ] && kind=version\n"
               "for a in \"$@\"; do [ \"$a\" = auth ] && kind=auth; done\n"
               "key=$kind\n"
               "[ -e \"$R/call.$n\" ] && key=$n\n"
               "if [ -e \"$R/hold.$key\" ]; then : > \"$R/started.$key\"; exec /bin/sleep 60; fi\n"
               "if [ -e \"$R/post.$key\" ]; then /usr/bin/curl -s -o /dev/null -X POST "
               "-H 'content-type: application/json' --data "
               "'{\"model\":\"m\",\"max_tokens\":8,\"stream\":true,\"messages\":[{\"role\":\"user\","
               "\"content\":\"x\"}]}' "
               "\"$ANTHROPIC_BASE_URL/v1/messages\"; fi\n"
               "if [ -e \"$R/create.$key\" ]; then f=$(/bin/cat \"$R/create.$key\"); "
               "/bin/mkdir -p \"$(/usr/bin/dirname \"$f\")\"; : > \"$f\"; fi\n"
               "/bin/cat \"$R/reply.$key\" 2>/dev/null\n"
               "exit $(/bin/cat \"$R/status.$key\" 2>/dev/null || echo 0)\n";
    }
    static std::vector<std::string> fields(const std::string& text) {
        std::vector<std::string> result;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            result.push_back(text.substr(start, end - start));
        return result;
    }
    std::string read(const std::string& name) const {
        std::ifstream file(record(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    void write(const std::string& name, const std::string& contents) const {
        std::ofstream(record(name), std::ios::binary) << contents;
    }

    std::string folder_;
    std::string records_;
};

}  // namespace glim::claude::testing
