#include "GlimCore/Shell/HereDocuments.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim {
namespace {

using Strings = std::vector<std::string>;

struct ActivityCase {
    const char* line;
    Activity expected;
};

void expectActivities(const std::vector<ActivityCase>& cases) {
    for (const ActivityCase& c : cases) {
        EXPECT_EQ(ShellCommand::activity(c.line), c.expected)
            << "line: " << c.line << "\n got: " << toString(ShellCommand::activity(c.line))
            << "\n want: " << toString(c.expected);
    }
}

TEST(ShellCommand, ActivityOfCommonCommandLines) {
    expectActivities({
        {"make", Activity::instrumenting},
        {"npm test -- --watch", Activity::instrumenting},
        {"NPM TEST", Activity::instrumenting},
        {"cargo clippy --all", Activity::instrumenting},
        {"go vet ./...", Activity::instrumenting},
        {"git status", Activity::carrying},
        {"curl -O https://example.invalid/x", Activity::carrying},
        {"ls -la", Activity::reading},
        {"rg -n foo src", Activity::reading},
        {"vim notes.txt", Activity::unclassified},
        {"cargo run", Activity::unclassified},
    });
}

TEST(ShellCommand, CombinesSimpleCommandsInstrumentingThenCarryingThenReading) {
    expectActivities({
        {"cd app && npm test", Activity::instrumenting},
        {"git status; cat README", Activity::carrying},
        {"ls && git pull && make", Activity::instrumenting},
        {"cat a.txt | grep foo", Activity::reading},
        {"echo hello", Activity::unclassified},
        {"cd a; pushd b; popd", Activity::unclassified},
        {"echo hi > notes.txt && ls", Activity::reading},
        {"ls && vim x", Activity::unclassified},
        {"", Activity::unclassified},
        {" \t ", Activity::unclassified},
        {"FOO=1", Activity::unclassified},
        {"sudo env", Activity::unclassified},
    });
}

TEST(ShellCommand, AssignmentsWrappersAndCommandNames) {
    expectActivities({
        {"FOO=1 BAR=2 pytest -q", Activity::instrumenting},
        {"sudo env make", Activity::instrumenting},
        {"env CI=true npm test", Activity::instrumenting},
        {"sudo -u root ls", Activity::unclassified},
        {"SUDO ls", Activity::unclassified},
        {"/usr/local/bin/Git push", Activity::carrying},
        {"./node_modules/.bin/jest", Activity::instrumenting},
        {"python3 -m pytest tests", Activity::instrumenting},
        {"python -X dev -m unittest", Activity::instrumenting},
        {"python3 -m venv .venv", Activity::unclassified},
        {"python script.py", Activity::unclassified},
        {"python3 -m", Activity::unclassified},
    });
}

TEST(ShellCommand, PackageRunnersAndTheirSubcommands) {
    expectActivities({
        {"npm run test:ci", Activity::instrumenting},
        {"pnpm run build-prod", Activity::instrumenting},
        {"yarn run lint", Activity::instrumenting},
        {"bun run Typecheck", Activity::instrumenting},
        {"npm run dev", Activity::unclassified},
        {"npm run", Activity::unclassified},
        {"npm install", Activity::carrying},
        {"npm ci", Activity::carrying},
        {"pnpm add -D vitest", Activity::carrying},
        {"pip3 install x", Activity::carrying},
        {"pip list", Activity::unclassified},
        {"yarn build", Activity::instrumenting},
        {"bun build", Activity::unclassified},
    });
}

TEST(ShellCommand, ReadingCommandsThatWriteFilesAreNotReading) {
    expectActivities({
        {"cat a.txt > b.txt", Activity::unclassified},
        {"cat a.txt >>b.txt", Activity::unclassified},
        {"cat a.txt 2>err.log", Activity::unclassified},
        {"cat a.txt &>all.log", Activity::unclassified},
        {"cat notes >", Activity::unclassified},
        {"cat a.txt 2>&1", Activity::reading},
        {"cat a.txt 2>&-", Activity::reading},
        {"grep x f > /dev/null", Activity::reading},
        {"cat x >> /dev/null", Activity::reading},
        {"grep x f >/dev/null 2>&1", Activity::reading},
        {"grep x f >/dev/null 2>&1 > out", Activity::unclassified},
        {"grep x f >/dev/null&", Activity::reading},
        {"cat 'a > b'", Activity::reading},
        {"cat \"a > b\"", Activity::reading},
        {"cat a \\> b", Activity::reading},
        {"sed -n p file", Activity::reading},
        {"sed -i s/a/b/ file", Activity::unclassified},
        {"sed -i.bak s/a/b/ file", Activity::unclassified},
        {"sed -ni p file", Activity::unclassified},
        {"sed --in-place s/a/b/ f", Activity::unclassified},
        {"sed -n p f > out", Activity::unclassified},
    });
}

// A redirection target that only starts like /dev/null or a duplication still names a file, and a
// GNU sed long option may be abbreviated or carry a suffix.
TEST(ShellCommand, LookalikeTargetsAndSedLongOptionsCountAsWriting) {
    expectActivities({
        {"cat a > /dev/null.log", Activity::unclassified},
        {"cat a 2>&out.log", Activity::unclassified},
        {"cat a >& out", Activity::unclassified},
        {"sed --in-place=.bak s/a/b/ f", Activity::unclassified},
        {"sed --in s/a/b/ f", Activity::unclassified},
    });
}

// A command hidden behind a separator must come out as its own simple command, and a separator
// inside quotes or escaped must not cut.
TEST(ShellCommand, CommandsCutAtUnquotedSeparatorsOnly) {
    struct Case {
        const char* line;
        Strings expected;
    };
    const std::vector<Case> cases = {
        {"a;b&&c|d||e\nf", {"a", "b", "c", "d", "e", "f"}},
        {"  ls  ;  ; rm x\t", {"ls", "rm x"}},
        {"a || b", {"a", "b"}},
        {"a & b", {"a & b"}},
        {"a&&&b", {"a", "&b"}},
        {"a |& b", {"a", "& b"}},
        {"a >| out; b>|c|d", {"a >| out", "b>|c", "d"}},
        {"echo $'\\'' ; cat x ; echo $'\\''", {"echo $'\\''", "cat x", "echo $'\\''"}},
        {"echo \"$'\" ; cat x", {"echo \"$'\"", "cat x"}},
        {"echo 'a; b'", {"echo 'a; b'"}},
        {"echo \"x && y\" && rm z", {"echo \"x && y\"", "rm z"}},
        {"echo a\\;b", {"echo a\\;b"}},
        {"echo a \\| rm x", {"echo a \\| rm x"}},
        {"echo \"a\\\"; b\"", {"echo \"a\\\"; b\""}},
        {"echo 'a\\'; rm x", {"echo 'a\\'", "rm x"}},
        {"echo \"it's\"; rm x", {"echo \"it's\"", "rm x"}},
        {"echo 'unterminated; rm x", {"echo 'unterminated; rm x"}},
        {"make \\\n  all", {"make \\\n  all"}},
        {"ls\r\nrm x", {"ls\r", "rm x"}},
        {"(cd x; rm -rf y)", {"(cd x", "rm -rf y)"}},
        {"echo $(date; rm x)", {"echo $(date", "rm x)"}},
        {"echo `date; rm x`", {"echo `date", "rm x`"}},
        {"echo \"$(date; rm x)\"", {"echo \"$(date; rm x)\""}},
        {"echo é; ls", {"echo é", "ls"}},
        {"ls \\", {"ls \\"}},
        {"", {}},
        {";;\n|", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShellCommand::commands(c.line), c.expected) << "line: " << c.line;
    }
}

TEST(ShellCommand, SeparatedDestructiveCommandKeepsTheLineFromReadingAsHarmless) {
    for (const char* line : {"ls; rm -rf /", "ls && rm -rf /", "ls || rm -rf /", "cat a | rm -rf /",
                             "ls\nrm -rf /", "ls 'x'; rm -rf /", "ls \"x\\\"\"; rm -rf /"}) {
        EXPECT_EQ(ShellCommand::activity(line), Activity::unclassified) << "line: " << line;
        EXPECT_EQ(ShellCommand::commands(line).back(), "rm -rf /") << "line: " << line;
    }
}

TEST(ShellCommand, WordsRemoveQuotesAndResolveEscapes) {
    struct Case {
        const char* simpleCommand;
        Strings expected;
    };
    const std::vector<Case> cases = {
        {"ls \"my file\" 'x y'", {"ls", "my file", "x y"}},
        {"ls a\\ b", {"ls", "a b"}},
        {"  a \t  b  ", {"a", "b"}},
        {"'' x", {"", "x"}},
        {"\"\"", {""}},
        {"\"a\"'b'c", {"abc"}},
        {"'a\\b'", {"a\\b"}},
        {"\"a\\\"b\"", {"a\"b"}},
        {"\"it's\"", {"it's"}},
        {"echo \"unterminated x", {"echo", "unterminated x"}},
        // "$'…'" resolves its escapes, and a "\\'" inside does not close it.
        {"cat $'it\\'s' $'\\x2eenv' $'\\056ssh\\n' $'a\\qb'", {"cat", "it's", ".env", ".ssh\n", "aqb"}},
        {"echo \"$'x'\"", {"echo", "$'x'"}},
        {"ls \\", {"ls"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShellCommand::words(c.simpleCommand), c.expected) << "command: " << c.simpleCommand;
    }
}

TEST(ShellCommand, ClassifyIsAbsentWithoutACommandWordAndKeepsKindDespiteRedirection) {
    using ShellCommand::Command;
    using ShellCommand::Kind;
    for (const char* simpleCommand : {"", "   ", "FOO=1 BAR=2", "sudo env time nice exec xargs"}) {
        EXPECT_EQ(Command::classify(simpleCommand), std::nullopt) << "command: " << simpleCommand;
    }
    EXPECT_EQ(Command::classify("echo hi > notes.txt"), Command{Kind::neutral});
    EXPECT_EQ(Command::classify("git log > log.txt"), Command{Kind::carrying});
    EXPECT_EQ(Command::classify("make > build.log"), Command{Kind::instrumenting});
    EXPECT_EQ(Command::classify("'' ls"), Command{Kind::other});
    EXPECT_EQ(Command::classify("-x"), Command{Kind::other});
}

TEST(ShellCommand, RedirectsToFileFollowsQuotingAndSkipsHarmlessTargets) {
    struct Case {
        const char* simpleCommand;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"echo > out", true},
        {"echo >", true},
        {"echo 2>&1 >> out", true},
        {"echo '>' x", false},
        {"echo \">\" x", false},
        {"echo \\> x", false},
        {"echo 2>&1", false},
        {"echo >/dev/null", false},
        {"echo >>  /dev/null 2>&1", false},
        {"echo < in", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShellCommand::redirectsToFile(c.simpleCommand), c.expected)
            << "command: " << c.simpleCommand;
    }
}

TEST(ShellCommand, MalformedInputIsAcceptedAndCutsAreTrimmedAndNonEmpty) {
    std::vector<std::string> lines = {"\\",  "'",     "\"",           ">",          ">>",  "&",
                                      "|",   ">&",    "2>&",          "\"\\",       "'\\", "\\\\\\",
                                      "a\\", "sed -", "python -m -m", "npm run run"};
    lines.emplace_back("ls\0; rm x", 9);
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte) allBytes += static_cast<char>(byte);
    lines.push_back(allBytes);
    for (const std::string& line : lines) {
        for (const std::string& command : ShellCommand::commands(line)) {
            ASSERT_FALSE(command.empty());
            EXPECT_NE(command.front(), ' ');
            EXPECT_NE(command.back(), '\t');
            (void)ShellCommand::Command::classify(command);
        }
        (void)ShellCommand::activity(line);
        (void)ShellCommand::words(line);
    }
    EXPECT_EQ(ShellCommand::commands(lines[lines.size() - 2]), (Strings{std::string("ls\0", 3), "rm x"}));
}

// A body runs from the line after its operator to its delimiter line; an operator in quotes, a
// comment or a here-string opens none.
TEST(ShellCommand, HereDocumentsRunFromTheLineAfterTheirOperatorToTheirDelimiter) {
    struct Case {
        std::string text;
        // Each document's opening line and its bodies with their delimiter lines.
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"cat > a <<'EOF'\nx\nEOF\nls", {{"cat > a <<'EOF'", "x\nEOF\n"}}},
        {"cat <<-\"END\" | sh\n\tx\n\tEND", {{"cat <<-\"END\" | sh", "\tx\n\tEND"}}},
        {"cat <<A <<B\na\nA\nb\nB\nls", {{"cat <<A <<B", "a\nA\nb\nB\n"}}},
        {"cat <<EOF\nnever ends\nEOF2", {{"cat <<EOF", "never ends\nEOF2"}}},
        {"cat <<E\\OF\nx\nEOF\ncat <<X\ny\nX\n", {{"cat <<E\\OF", "x\nEOF\n"}, {"cat <<X", "y\nX\n"}}},
        {"sed 's/<<x/y/' f\nls", {}},
        {"echo \"<<x\" # <<y\nls", {}},
        {"echo $'it\\'s <<x'\nls", {}},
        {"cat <<< '.env'\nls", {}},
        {"ls\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> found;
        for (const ShellCommand::HereDocument& document : ShellCommand::hereDocuments(c.text)) {
            found.emplace_back(document.opening,
                               c.text.substr(document.bodyStart, document.bodyEnd - document.bodyStart));
        }
        EXPECT_EQ(found, c.expected) << c.text;
    }
}

}  // namespace
}  // namespace glim
