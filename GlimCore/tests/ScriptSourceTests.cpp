#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimTesting/PathologicalCommands.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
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
        {"env python heredoc",
         "/usr/bin/env python3 <<\"PY\"\nimport os\nprint(os.getcwd())\nPY",
         {},
         {},
         {},
         Embedded{"Python heredoc"}},
        {"versioned python heredoc",
         "  python3.12 <<PY\nprint(1)\nPY\n",
         {},
         {},
         {},
         Embedded{"Python heredoc"}},
        {"node heredoc", "node <<'JS'\nconsole.log(1)\nJS", {}, {}, {}, Embedded{"Node heredoc"}},
        {"ruby heredoc", "ruby <<-RUBY\nputs 1\nRUBY", {}, {}, {}, Embedded{"Shell heredoc"}},
        {"bash heredoc", "bash <<'SH'\nrm -rf build\nSH", {}, {}, {}, Embedded{"Shell heredoc"}},
        // No heredocs: what falls through is read as lines of shell.
        {"indented closing line", "python3 <<'EOF'\nprint(1)\n  EOF", {}, {}, {}, Embedded{"Shell script"}},
        {"two lines only", "python3 <<'EOF'\nEOF", {}, {}, {}, Embedded{"Shell script"}},
        {"mismatched quotes", "python3 <<'EOF\"\nprint(1)\nEOF", {}, {}, {}, NoScript{}},
        {"blank body", "python3 <<EOF\n   \nEOF", {}, {}, {}, Embedded{"Shell script"}},
        {"delimiter straight after",
         "python3 <<EOF\nEOF\nprint(1)\nEOF",
         {},
         {},
         {},
         Embedded{"Shell script"}},
        {"not an interpreter", "cat <<'EOF' > notes.md\nhello\nEOF", {}, {}, {}, Embedded{"Shell script"}},
        // Inline scripts.
        {"python -c",
         "python3 -c 'import sys; print(sys.argv)'",
         {},
         {},
         {},
         Embedded{"Python inline script"}},
        {"python -c double quoted", "python -c \"print('x')\"", {}, {}, {}, Embedded{"Python inline script"}},
        {"python -e", "python3 -e 'print(1)'", {}, {}, {}, NoScript{}},
        {"python blank body", "python3 -c '   '", {}, {}, {}, NoScript{}},
        {"node -e", "node -e \"console.log(process.version)\"", {}, {}, {}, Embedded{"Node inline script"}},
        {"node -c", "node -c 'console.log(1)'", {}, {}, {}, NoScript{}},
        {"perl -e", "perl -e 'print 1'", {}, {}, {}, Embedded{"Shell script"}},
        {"ruby -e", "ruby -e 'puts 1'", {}, {}, {}, Embedded{"Shell script"}},
        {"bash -c simple command", "bash -c 'ls -la'", {}, {}, {}, NoScript{}},
        {"bash -c for loop",
         "bash -c 'for f in *.txt; do wc -l \"$f\"; done'",
         {},
         {},
         {},
         Embedded{"Shell script"}},
        {"bash -lc if", "bash -lc \"if true; then echo hi; fi\"", {}, {}, {}, Embedded{"Shell script"}},
        {"sh -c two lines", "sh -c 'cd /tmp\nls'", {}, {}, {}, Embedded{"Shell script"}},
        // Shell text with control flow.
        {"for loop", "for f in a b; do echo $f; done", {}, {}, {}, Embedded{"Shell script"}},
        {"while loop", "while true; do sleep 1; done", {}, {}, {}, Embedded{"Shell script"}},
        {"if over lines", "if [ -f x ]; then\n  cat x\nfi", {}, {}, {}, Embedded{"Shell script"}},
        {"control word later only",
         "echo start; for f in a; do echo $f; done",
         {},
         {},
         {},
         Embedded{"Command chain"}},
        {"two plain commands", "echo a; echo b", {}, {}, {}, NoScript{}},
        {"loop after the first line",
         "mkdir -p copies\nfor f in *.txt; do\n  cp \"$f\" copies/\ndone",
         {},
         {},
         {},
         Embedded{"Shell script"}},
        // A run of a script on the first line must not hide the loop on the next.
        {"script run, then a loop",
         "python3 /tmp/build.py\nfor f in out/*; do wc -l \"$f\"; done",
         {},
         {},
         {},
         Embedded{"Shell script"}},
        {"indented loop after the first line",
         "cd build\n\t  while read -r f; do rm \"$f\"; done < list",
         {},
         {},
         {},
         Embedded{"Shell script"}},
        {"control word inside a quoted line", "echo 'one\nfor two'", {}, {}, {}, NoScript{}},
        // Several commands over several lines are a script, whatever their length.
        {"set -e script",
         "set -e\necho start\nls\nrm -f build/tmp.log\ncurl -fsSL https://example.com/x.tgz -o x.tgz\n"
         "echo done",
         {},
         {},
         {},
         Embedded{"Shell script"}},
        {"long script",
         "set -e\nrm -rf build\ncurl -fsSL https://example.com/" + std::string(160, 'a'),
         {},
         {},
         {},
         Embedded{"Shell script"}},
        {"two lines", "cd app\nnpm test", {}, {}, {}, Embedded{"Shell script"}},
        {"chain over lines", "cd app\nnpm ci\nnpm test", {}, {}, {}, Embedded{"Shell script"}},
        {"one command continued over lines", "docker run \\\n  --rm img", {}, {}, {}, NoScript{}},
        {"long command continued over lines",
         "docker run \\\n  -v " + std::string(160, 'a') + " img",
         {},
         {},
         {},
         Embedded{"Long command"}},
        // Script files in the repository.
        {"assignments before a relative script",
         "FOO=1 BAR='a b' python3 scripts/run.py --fast",
         repository,
         app,
         {},
         File{"scripts/run.py", url("file:///work/repo"), {"app", "scripts", "run.py"}, false}},
        {"options before the script",
         "python3 -u -B ./tools/gen.py",
         repository,
         app,
         {},
         File{"./tools/gen.py", url("file:///work/repo"), {"app", "tools", "gen.py"}, false}},
        {"loader option",
         "node --import tsx --no-warnings src/main.ts",
         repository,
         repository,
         {},
         File{"src/main.ts", url("file:///work/repo"), {"src", "main.ts"}, false}},
        {"quoted path with a space",
         "bun \"my scripts/x.ts\"",
         repository,
         app,
         {},
         File{"my scripts/x.ts", url("file:///work/repo"), {"app", "my scripts", "x.ts"}, false}},
        {"absolute path without working directory",
         "/usr/bin/node /work/repo/tools/gen.js",
         repository,
         {},
         {},
         File{"/work/repo/tools/gen.js", url("file:///work/repo"), {"tools", "gen.js"}, false}},
        {"script run followed by a command",
         "python3 tools/gen.py\necho done",
         repository,
         repository,
         {},
         File{"tools/gen.py", url("file:///work/repo"), {"tools", "gen.py"}, false}},
        {"shell wrapper around a run",
         "bash -c 'python3 tools/x.py'",
         repository,
         app,
         {},
         File{"tools/x.py", url("file:///work/repo"), {"app", "tools", "x.py"}, false}},
        {"root with a trailing slash",
         "sh ./build.sh",
         url("file:///work/repo/"),
         app,
         {},
         File{"./build.sh", url("file:///work/repo"), {"app", "build.sh"}, false}},
        {"parent component", "python3 ../run.py", repository, app, {}, NoScript{}},
        {"lone dash", "python3 -", repository, app, {}, NoScript{}},
        {"eval option", "node --eval 'console.log(1)'", repository, app, {}, NoScript{}},
        {"relative path without working directory", "python3 run.py", repository, {}, {}, NoScript{}},
        {"the root itself", "python3 .", repository, repository, {}, NoScript{}},
        {"sibling of the root", "python3 /work/repository/run.py", repository, repository, {}, NoScript{}},
        {"working directory outside", "python3 /work/repo/run.py", repository, elsewhere, {}, NoScript{}},
        {"written file, working directory outside",
         "python3 /work/repo/run.py",
         repository,
         elsewhere,
         {"/work/repo/./run.py"},
         File{"/work/repo/run.py", url("file:///"), {"work", "repo", "run.py"}, true}},
        // Temporary and written files.
        {"temporary script",
         "python3 /tmp/build.py",
         {},
         {},
         {},
         File{"/tmp/build.py", temporary, {"build.py"}, true}},
        {"temporary script, doubled slash",
         "sh //tmp//x/./run.sh",
         {},
         {},
         {},
         File{"//tmp//x/./run.sh", temporary, {"x", "run.sh"}, true}},
        {"temporary directory itself", "python3 /tmp/", {}, {}, {}, NoScript{}},
        {"out of the temporary directory", "python3 /tmp/../etc/x.py", {}, {}, {}, NoScript{}},
        {"written script",
         "sh /home/u/out/run.sh",
         {},
         {},
         {"/home/u/out/run.sh"},
         File{"/home/u/out/run.sh", url("file:///"), {"home", "u", "out", "run.sh"}, true}},
        {"unwritten script", "sh /home/u/out/run.sh", {}, {}, {"/home/u/out/other.sh"}, NoScript{}},
        // Fallbacks.
        {"160 characters", "echo " + std::string(155, 'a'), {}, {}, {}, Embedded{"Long command"}},
        {"159 characters", "echo " + std::string(154, 'a'), {}, {}, {}, NoScript{}},
        {"160 clusters", "echo " + repeated("e\u0301", 155), {}, {}, {}, Embedded{"Long command"}},
        {"159 clusters in more bytes", "echo " + repeated("e\u0301", 154), {}, {}, {}, NoScript{}},
        {"command chain", "cd app && npm ci && npm test", {}, {}, {}, Embedded{"Command chain"}},
        {"empty", "", {}, {}, {}, NoScript{}},
        {"blank", " \n\t ", {}, {}, {}, NoScript{}},
        {"NUL", std::string("python3 -c 'print(1)'\0", 22), {}, {}, {}, NoScript{}},
        {"over the size limit", std::string(128'001, 'a'), {}, {}, {}, NoScript{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptSource::classify(c.command, c.root, c.workingDirectory, c.written), c.expected)
            << c.name;
    }
}
TEST(ScriptSourceRunTarget, UnwrapsOneCommandAndDropsLeadingAssignments) {
    struct Case {
        std::string text;
        std::string target;
    };
    const Case cases[] = {
        {"FOO=1 BAR='a b' python3 x.py", "python3 x.py"},
        {"  A=\"x y\"\tB= python3 x.py", "python3 x.py"},
        {"A=1", "A=1"},
        {"A=$(id) python3 x.py", "A=$(id) python3 x.py"},
        {"A=1 B='x'y python3 x.py", "B='x'y python3 x.py"},
        {"bash -c 'FOO=1 python3 x.py'", "python3 x.py"},
        {"/bin/sh -c \"  node app.js  \"", "node app.js"},
        {"bash -c 'ls; python3 x.py'", "bash -c 'ls; python3 x.py'"},
        {"bash -c 'python3 x.py\n'", "python3 x.py"},
        {"bash -c 'cd a\npython3 x.py'", "bash -c 'cd a\npython3 x.py'"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptSource::runTarget(c.text), c.target) << c.text;
}

TEST(ScriptSourceIsCompound, SeesControlWordsOrSeveralLinesOfCommands) {
    const std::pair<std::string, bool> cases[] = {
        {"if [ -f x ]; then cat x; fi", true},
        {"ls && while true; do sleep 1; done", true},
        {"function build { make; }", true},
        {"echo a\necho b", true},
        {"echo a; echo b", false},
        {"echo 'a\nb'", false},
        {"iffy x", false},
        {"", false},
    };
    for (const auto& [text, compound] : cases) EXPECT_EQ(ScriptSource::isCompound(text), compound) << text;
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
        {"lines", Embedded{"Shell script"}},
        {"inlinePython", Embedded{"Python inline script"}},
    };
    const std::vector<testing::PathologicalCommand> commands = testing::pathologicalCommands();
    ASSERT_EQ(commands.size(), expected.size());
    for (const testing::PathologicalCommand& command : commands) {
        ASSERT_EQ(command.text.size(), ScriptSource::maximumCommandBytes) << command.name;
        EXPECT_EQ(ScriptSource::classify(command.text, {}, {}, {}), expected.at(command.name))
            << command.name;
        const ScriptSource::Candidate candidate = ScriptSource::hasScript(command.text, {}, {}, {});
        EXPECT_EQ(candidate, std::holds_alternative<NoScript>(expected.at(command.name))
                                 ? ScriptSource::Candidate::none
                             : std::holds_alternative<File>(expected.at(command.name))
                                 ? ScriptSource::Candidate::repositoryFile
                                 : ScriptSource::Candidate::embedded)
            << command.name;
    }
}

// What load makes of a script file in a temporary tree, reached from the repository (any owner
// will do) or through the temporary directory (only files of our own).
class ScriptSourceLoad : public ScriptSourceClassify {
protected:
    static constexpr std::string_view scriptText = "import shutil\nshutil.rmtree('build')\n";

    ScriptSource fromRepository(const std::string& path) const {
        return ScriptSource::load("python3 " + path, fileLocation(tree.path()), fileLocation(tree.path()),
                                  {});
    }
    ScriptSource fromTemporary(const std::string& path) const {
        return ScriptSource::load("python3 " + path, {}, {}, {});
    }
    static ScriptSource included(const std::string& path, std::string_view contents) {
        return ScriptSource("python3 " + path + "\n\n# Included file: " + path + "\n" + std::string(contents),
                            "Script file", true);
    }
    static ScriptSource shellCommand(const std::string& path) {
        return ScriptSource("python3 " + path, "Shell command", false);
    }
    void makeDirectory(const std::string& name) const {
        ASSERT_EQ(::mkdir(tree.path(name).c_str(), 0700), 0);
    }
    void link(const std::string& target, const std::string& name) const {
        ASSERT_EQ(::symlink(tree.path(target).c_str(), tree.path(name).c_str()), 0);
    }

    testing::TemporaryDirectory tree{"glim-script"};
};

TEST_F(ScriptSourceLoad, IncludesAScriptFileOnlyWhenEveryComponentIsReal) {
    makeDirectory("a");
    makeDirectory("a/b");
    tree.write("a/b/run.py", std::string(scriptText));
    makeDirectory("real");
    tree.write("real/run.py", std::string(scriptText));
    link("a", "linked-a");
    link("a/b", "a/linked-b");
    link("a/b/run.py", "a/b/linked.py");
    link(".", "linked-root");

    EXPECT_EQ(fromRepository("a/b/run.py"), included("a/b/run.py", scriptText));
    EXPECT_EQ(fromRepository("./a//b/run.py"), included("./a//b/run.py", scriptText));
    for (const std::string path : {"linked-a/b/run.py", "a/linked-b/run.py", "a/b/linked.py"})
        EXPECT_EQ(fromRepository(path), shellCommand(path)) << path;
    const sys::Url linkedRoot = fileLocation(tree.path("linked-root"));
    EXPECT_EQ(ScriptSource::load("python3 a/b/run.py", linkedRoot, linkedRoot, {}),
              shellCommand("a/b/run.py"));
}

TEST_F(ScriptSourceLoad, IncludesOnlyReadableTextOfTheAllowedSize) {
    struct Case {
        std::string name;
        std::string contents;
        bool included;
    };
    const Case cases[] = {
        {"64,000 bytes", "#" + std::string(63'999, 'x'), true},
        {"64,001 bytes", "#" + std::string(64'000, 'x'), false},
        {"one byte", "x", true},
        {"empty", "", false},
        {"blank", " \n\t\n", false},
        {"not UTF-8", "print('\xff')\n", false},
    };
    for (const Case& c : cases) {
        tree.write("run.py", c.contents);
        EXPECT_EQ(fromRepository("run.py"),
                  c.included ? included("run.py", c.contents) : shellCommand("run.py"))
            << c.name;
    }
}

TEST_F(ScriptSourceLoad, RefusesWhatIsNotARegularFileWithoutWaiting) {
    ASSERT_EQ(::mkfifo(tree.path("fifo.py").c_str(), 0600), 0);
    makeDirectory("folder.py");
    EXPECT_EQ(fromRepository("fifo.py"), shellCommand("fifo.py"));
    EXPECT_EQ(fromRepository("folder.py"), shellCommand("folder.py"));
    EXPECT_EQ(fromRepository("missing.py"), shellCommand("missing.py"));
    EXPECT_EQ(fromTemporary(tree.path("fifo.py")), shellCommand(tree.path("fifo.py")));
}

TEST_F(ScriptSourceLoad, TakesATemporaryScriptOnlyFromItsOwner) {
    const std::string script = tree.write("run.py", std::string(scriptText));
    EXPECT_EQ(fromTemporary(script), included(script, scriptText));

    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(script.c_str(), 65534, 65534), 0);
        EXPECT_EQ(fromTemporary(script), shellCommand(script));
        // The repository is the user's own checkout, so there the owner does not matter.
        EXPECT_EQ(fromRepository("run.py"), included("run.py", scriptText));
    } else {
        // Without the right to give a file away, take one that root owns from a folder named as
        // the temporary directory.
        environment.set("TMPDIR", "/etc");
        EXPECT_EQ(fromTemporary("/etc/passwd"), shellCommand("/etc/passwd"));
    }
}

TEST_F(ScriptSourceLoad, KeepsTheCommandAsSent) {
    const std::string command = "  python3 -c 'print(1)'\n";
    EXPECT_EQ(ScriptSource::load(command, {}, {}, {}), ScriptSource(command, "Python inline script", true));
    EXPECT_EQ(ScriptSource::load("git status", {}, {}, {}),
              ScriptSource("git status", "Shell command", false));
    const std::string longest = testing::filledCommand("echo ", "a", "");
    EXPECT_EQ(ScriptSource::load(longest, {}, {}, {}), ScriptSource(longest, "Long command", true));
    try {
        ScriptSource::load(longest + "a", {}, {}, {});
        ADD_FAILURE() << "an oversized command loaded";
    } catch (const ScriptExplainError& error) {
        EXPECT_EQ(error, ScriptExplainError::scriptTooLarge());
        EXPECT_EQ(error.description(), "The script is too large to explain.");
    }
}

TEST_F(ScriptSourceLoad, ReadsNothingOutsideThroughCommandsAnAttackerWrites) {
    ASSERT_EQ(::symlink("/etc", tree.path("etc").c_str()), 0);
    ASSERT_EQ(::symlink("/etc/passwd", tree.path("passwd.py").c_str()), 0);
    const std::string escape = tree.path() + "/../../etc/passwd";
    const std::string commands[] = {
        "python3 /tmp/../etc/passwd",          "python3 " + escape,
        "bash -c 'python3 " + escape + "'",    "python3 " + tree.path("etc/passwd"),
        "python3 " + tree.path("passwd.py"),   "python3 '" + tree.path("etc") + "/./passwd'",
        "PYTHONPATH=/tmp python3 /etc/passwd", "python3 /tmpdir/../etc/passwd",
        "cd /etc && python3 passwd",
    };
    for (const std::string& command : commands) {
        const ScriptSource fromTemporary = ScriptSource::load(command, {}, {}, {});
        EXPECT_EQ(fromTemporary.kind(), "Shell command") << command;
        const ScriptSource fromRepository =
            ScriptSource::load(command, fileLocation(tree.path()), fileLocation(tree.path()), {});
        EXPECT_EQ(fromRepository.kind(), "Shell command") << command;
    }
    EXPECT_EQ(
        ScriptSource::load("python3 etc/passwd", fileLocation(tree.path()), fileLocation(tree.path()), {})
            .kind(),
        "Shell command");
}

TEST_F(ScriptSourceLoad, NamesTemporaryDirectoriesAsWrittenAndAsResolved) {
    makeDirectory("real");
    link("real", "link");
    const std::string real = realPath(tree.path("real"));
    const sys::Url temporary = fileLocation(realPath("/tmp"));
    std::vector<ScriptSource::TemporaryDirectory> fixed{{"/tmp", temporary}};
    if (realPath("/tmp") != "/tmp") fixed.push_back({realPath("/tmp"), temporary});

    environment.set("TMPDIR", tree.path("link") + "/");
    std::vector<ScriptSource::TemporaryDirectory> expected = fixed;
    expected.push_back({tree.path("link"), fileLocation(real)});
    expected.push_back({real, fileLocation(real)});
    EXPECT_EQ(ScriptSource::temporaryDirectories(), expected);
    // The first directory that holds the path decides, so a link inside /tmp stays a link to refuse.
    const std::string treeName = tree.path().substr(tree.path().rfind('/') + 1);
    EXPECT_EQ(ScriptSource::classify("sh " + tree.path("link/job.sh"), {}, {}, {}),
              Classification(File{tree.path("link/job.sh"), temporary, {treeName, "link", "job.sh"}, true}));

    environment.set("TMPDIR", tree.path("missing"));
    EXPECT_EQ(ScriptSource::temporaryDirectories(), fixed);
    environment.set("TMPDIR", "");
    EXPECT_EQ(ScriptSource::temporaryDirectories(), fixed);
    environment.unset("TMPDIR");
    expected = fixed;
    expected.insert(expected.end(), fixed.begin(), fixed.end());
    EXPECT_EQ(ScriptSource::temporaryDirectories(), expected);
}

TEST(ScriptSourceSegments, CutsLongLinesIntoNumberedSegments) {
    using Segment = ScriptSource::Segment;
    const auto x = [](std::size_t count, char c = 'x') { return std::string(count, c); };
    struct Case {
        std::string name;
        std::string text;
        std::vector<Segment> segments;
    };
    const Case cases[] = {
        {"empty text", "", {{"", false}}},
        {"lines and a trailing line feed",
         "one\n\ntwo\n",
         {{"one", false}, {"", false}, {"two", false}, {"", false}}},
        {"carriage return stays", "a\r\nb", {{"a\r", false}, {"b", false}}},
        {"exactly the width", x(100), {{x(100), false}}},
        {"250 characters without breaks", x(250), {{x(100), false}, {x(100), true}, {x(50), true}}},
        {"short line with semicolons", "cd a; ls; cd b; ls", {{"cd a; ls; cd b; ls", false}}},
        {"cut after semicolons and their spaces",
         "echo " + x(40, 'a') + "; echo " + x(60, 'b') + ";  ls",
         {{"echo " + x(40, 'a') + "; ", false}, {"echo " + x(60, 'b') + ";  ls", true}}},
        {"short last piece too long to fold",
         x(30, 'a') + "; " + x(97, 'b') + "; ls",
         {{x(30, 'a') + "; ", false}, {x(97, 'b') + "; ", true}, {"ls", true}}},
        {"wrap after the last space",
         x(30, 'a') + " " + x(90, 'b'),
         {{x(30, 'a') + " ", false}, {x(90, 'b'), true}}},
        {"wrap after a comma",
         x(50, 'a') + "," + x(70, 'b'),
         {{x(50, 'a') + ",", false}, {x(70, 'b'), true}}},
        {"space too early for a wrap",
         x(19, 'a') + " " + x(100, 'b'),
         {{x(19, 'a') + " " + x(80, 'b'), false}, {x(20, 'b'), true}}},
        {"space just late enough",
         x(20, 'a') + " " + x(100, 'b'),
         {{x(20, 'a') + " ", false}, {x(100, 'b'), true}}},
        {"clusters, not bytes",
         repeated("e\u0301", 150),
         {{repeated("e\u0301", 100), false}, {repeated("e\u0301", 50), true}}},
        {"emoji line under the width",
         repeated("👨‍👩‍👧", 100),
         {{repeated("👨‍👩‍👧", 100), false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptSource(c.text, "Shell script", true).segments(), c.segments) << c.name;
}

TEST(ScriptSourceSegments, CountsPhysicalLinesAndNumberedSegments) {
    const ScriptSource source("short\n" + std::string(250, 'x'), "Shell script", true);
    EXPECT_EQ(source.lineCount(), 2u);
    EXPECT_EQ(source.segmentTexts(), (std::vector<std::string>{"short", std::string(100, 'x'),
                                                               std::string(100, 'x'), std::string(50, 'x')}));
    EXPECT_EQ(ScriptSource().segmentTexts(), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace glim
