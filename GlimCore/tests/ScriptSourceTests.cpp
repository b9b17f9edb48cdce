#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimTesting/PathologicalCommands.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim {

void PrintTo(const ScriptSource::Embedded& embedded, std::ostream* out) {
    *out << "embedded \"" << embedded.kind << '"';
}

void PrintTo(const ScriptSource::File& file, std::ostream* out) {
    *out << "file " << file.path << " from " << file.root.text() << " [";
    for (const std::string& part : file.parts) *out << part << ';';
    *out << "]" << (file.ownedOnly ? " owned only" : "");
}

void PrintTo(const ScriptSource::NoScript&, std::ostream* out) {
    *out << "no script";
}

namespace {

using testing::url;
using Classification = ScriptSource::Classification;
using Embedded = ScriptSource::Embedded;
using File = ScriptSource::File;
using NoScript = ScriptSource::NoScript;

std::string realPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

std::string repeated(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += unit;
    return text;
}

// The classifier consults the temporary directories, so each test fixes TMPDIR.
class ScriptSourceClassify : public ::testing::Test {
protected:
    ScriptSourceClassify() { environment.set("TMPDIR", "/tmp"); }

    testing::ScopedEnvironment environment;
};

TEST_F(ScriptSourceClassify, ReadsWhatACommandCarries) {
    const std::optional<sys::Url> repository = url("file:///work/repo");
    const std::optional<sys::Url> app = url("file:///work/repo/app");
    const std::optional<sys::Url> elsewhere = url("file:///work/other");
    const std::set<std::string> noFiles;
    const sys::Url temporary = fileLocation(realPath("/tmp"));
    struct Case {
        std::string name;
        std::string command;
        std::optional<sys::Url> root;
        std::optional<sys::Url> workingDirectory;
        std::set<std::string> written;
        Classification expected;
    };
    const Case cases[] = {
        // Heredocs.
        {"python heredoc", "python3 - <<'EOF'\nprint(\"hi\")\nEOF", {}, {}, {}, Embedded{"Python heredoc"}},
        {"env python heredoc", "/usr/bin/env python3 <<\"PY\"\nimport os\nprint(os.getcwd())\nPY", {}, {}, {},
         Embedded{"Python heredoc"}},
        {"versioned python heredoc", "  python3.12 <<PY\nprint(1)\nPY\n", {}, {}, {}, Embedded{"Python heredoc"}},
        {"node heredoc", "node <<'JS'\nconsole.log(1)\nJS", {}, {}, {}, Embedded{"Node heredoc"}},
        {"ruby heredoc", "ruby <<-RUBY\nputs 1\nRUBY", {}, {}, {}, Embedded{"Shell heredoc"}},
        {"bash heredoc", "bash <<'SH'\nrm -rf build\nSH", {}, {}, {}, Embedded{"Shell heredoc"}},
        {"indented closing line", "python3 <<'EOF'\nprint(1)\n  EOF", {}, {}, {}, NoScript{}},
        {"two lines only", "python3 <<'EOF'\nEOF", {}, {}, {}, NoScript{}},
        {"mismatched quotes", "python3 <<'EOF\"\nprint(1)\nEOF", {}, {}, {}, NoScript{}},
        {"blank body", "python3 <<EOF\n   \nEOF", {}, {}, {}, NoScript{}},
        {"delimiter straight after", "python3 <<EOF\nEOF\nprint(1)\nEOF", {}, {}, {}, NoScript{}},
        {"not an interpreter", "cat <<'EOF' > notes.md\nhello\nEOF", {}, {}, {}, NoScript{}},
        // Inline scripts.
        {"python -c", "python3 -c 'import sys; print(sys.argv)'", {}, {}, {}, Embedded{"Python inline script"}},
        {"python -c double quoted", "python -c \"print('x')\"", {}, {}, {}, Embedded{"Python inline script"}},
        {"python -e", "python3 -e 'print(1)'", {}, {}, {}, NoScript{}},
        {"python blank body", "python3 -c '   '", {}, {}, {}, NoScript{}},
        {"node -e", "node -e \"console.log(process.version)\"", {}, {}, {}, Embedded{"Node inline script"}},
        {"node -c", "node -c 'console.log(1)'", {}, {}, {}, NoScript{}},
        {"perl -e", "perl -e 'print 1'", {}, {}, {}, Embedded{"Shell script"}},
        {"ruby -e", "ruby -e 'puts 1'", {}, {}, {}, Embedded{"Shell script"}},
        {"bash -c simple command", "bash -c 'ls -la'", {}, {}, {}, NoScript{}},
        {"bash -c for loop", "bash -c 'for f in *.txt; do wc -l \"$f\"; done'", {}, {}, {}, Embedded{"Shell script"}},
        {"bash -lc if", "bash -lc \"if true; then echo hi; fi\"", {}, {}, {}, Embedded{"Shell script"}},
        {"sh -c two lines", "sh -c 'cd /tmp\nls'", {}, {}, {}, Embedded{"Shell script"}},
        // Shell text with control flow.
        {"for loop", "for f in a b; do echo $f; done", {}, {}, {}, Embedded{"Shell script"}},
        {"while loop", "while true; do sleep 1; done", {}, {}, {}, Embedded{"Shell script"}},
        {"if over lines", "if [ -f x ]; then\n  cat x\nfi", {}, {}, {}, Embedded{"Shell script"}},
        {"control word later only", "echo start; for f in a; do echo $f; done", {}, {}, {}, Embedded{"Command chain"}},
        {"two plain commands", "echo a; echo b", {}, {}, {}, NoScript{}},
        // Script files in the repository.
        {"assignments before a relative script", "FOO=1 BAR='a b' python3 scripts/run.py --fast", repository, app, {},
         File{"scripts/run.py", url("file:///work/repo"), {"app", "scripts", "run.py"}, false}},
        {"options before the script", "python3 -u -B ./tools/gen.py", repository, app, {},
         File{"./tools/gen.py", url("file:///work/repo"), {"app", "tools", "gen.py"}, false}},
        {"loader option", "node --import tsx --no-warnings src/main.ts", repository, repository, {},
         File{"src/main.ts", url("file:///work/repo"), {"src", "main.ts"}, false}},
        {"quoted path with a space", "bun \"my scripts/x.ts\"", repository, app, {},
         File{"my scripts/x.ts", url("file:///work/repo"), {"app", "my scripts", "x.ts"}, false}},
        {"absolute path without working directory", "/usr/bin/node /work/repo/tools/gen.js", repository, {}, {},
         File{"/work/repo/tools/gen.js", url("file:///work/repo"), {"tools", "gen.js"}, false}},
        {"shell wrapper around a run", "bash -c 'python3 tools/x.py'", repository, app, {},
         File{"tools/x.py", url("file:///work/repo"), {"app", "tools", "x.py"}, false}},
        {"root with a trailing slash", "sh ./build.sh", url("file:///work/repo/"), app, {},
         File{"./build.sh", url("file:///work/repo"), {"app", "build.sh"}, false}},
        {"parent component", "python3 ../run.py", repository, app, {}, NoScript{}},
        {"lone dash", "python3 -", repository, app, {}, NoScript{}},
        {"eval option", "node --eval 'console.log(1)'", repository, app, {}, NoScript{}},
        {"relative path without working directory", "python3 run.py", repository, {}, {}, NoScript{}},
        {"the root itself", "python3 .", repository, repository, {}, NoScript{}},
        {"sibling of the root", "python3 /work/repository/run.py", repository, repository, {}, NoScript{}},
        {"working directory outside", "python3 /work/repo/run.py", repository, elsewhere, {}, NoScript{}},
        {"written file, working directory outside", "python3 /work/repo/run.py", repository, elsewhere,
         {"/work/repo/./run.py"}, File{"/work/repo/run.py", url("file:///"), {"work", "repo", "run.py"}, true}},
        // Temporary and written files.
        {"temporary script", "python3 /tmp/build.py", {}, {}, {}, File{"/tmp/build.py", temporary, {"build.py"}, true}},
        {"temporary script, doubled slash", "sh //tmp//x/./run.sh", {}, {}, {},
         File{"//tmp//x/./run.sh", temporary, {"x", "run.sh"}, true}},
        {"temporary directory itself", "python3 /tmp/", {}, {}, {}, NoScript{}},
        {"out of the temporary directory", "python3 /tmp/../etc/x.py", {}, {}, {}, NoScript{}},
        {"written script", "sh /home/u/out/run.sh", {}, {}, {"/home/u/out/run.sh"},
         File{"/home/u/out/run.sh", url("file:///"), {"home", "u", "out", "run.sh"}, true}},
        {"unwritten script", "sh /home/u/out/run.sh", {}, {}, {"/home/u/out/other.sh"}, NoScript{}},
        // Fallbacks.
        {"160 characters", "echo " + std::string(155, 'a'), {}, {}, {}, Embedded{"Long command"}},
        {"159 characters", "echo " + std::string(154, 'a'), {}, {}, {}, NoScript{}},
        {"160 clusters", "echo " + repeated("e\u0301", 155), {}, {}, {}, Embedded{"Long command"}},
        {"159 clusters in more bytes", "echo " + repeated("e\u0301", 154), {}, {}, {}, NoScript{}},
        {"command chain", "cd app && npm ci && npm test", {}, {}, {}, Embedded{"Command chain"}},
        {"chain over lines", "cd app\nnpm ci\nnpm test", {}, {}, {}, NoScript{}},
        {"empty", "", {}, {}, {}, NoScript{}},
        {"blank", " \n\t ", {}, {}, {}, NoScript{}},
        {"NUL", std::string("python3 -c 'print(1)'\0", 22), {}, {}, {}, NoScript{}},
        {"over the size limit", std::string(128'001, 'a'), {}, {}, {}, NoScript{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptSource::classify(c.command, c.root, c.workingDirectory, c.written), c.expected) << c.name;
    }
}
TEST_F(ScriptSourceClassify, PathologicalCommandsClassifyWithoutGivingUp) {
    const sys::Url temporary = fileLocation(realPath("/tmp"));
    const File temporaryScript{"/tmp/build.py", temporary, {"build.py"}, true};
    const std::map<std::string, Classification> expected{
        {"letters", Embedded{"Long command"}},
        {"slashes", Embedded{"Long command"}},
        {"spaces", NoScript{}},
        {"spacesBetweenWords", Embedded{"Long command"}},
        {"interpreterThenSpaces", Embedded{"Long command"}},
        {"envThenSlashes", Embedded{"Long command"}},
        {"unbufferedFlags", temporaryScript},
        {"assignments", temporaryScript},
        {"quotedAssignments", temporaryScript},
        {"semicolons", Embedded{"Long command"}},
        {"inlinePython", Embedded{"Python inline script"}},
    };
    const std::vector<testing::PathologicalCommand> commands = testing::pathologicalCommands();
    ASSERT_EQ(commands.size(), expected.size());
    for (const testing::PathologicalCommand& command : commands) {
        ASSERT_EQ(command.text.size(), ScriptSource::maximumCommandBytes) << command.name;
        EXPECT_EQ(ScriptSource::classify(command.text, {}, {}, {}), expected.at(command.name)) << command.name;
        const ScriptSource::Candidate candidate = ScriptSource::hasScript(command.text, {}, {}, {});
        EXPECT_EQ(candidate, std::holds_alternative<NoScript>(expected.at(command.name))
                                 ? ScriptSource::Candidate::none
                                 : std::holds_alternative<File>(expected.at(command.name))
                                       ? ScriptSource::Candidate::repositoryFile
                                       : ScriptSource::Candidate::embedded)
            << command.name;
    }
}

}  // namespace
}  // namespace glim
