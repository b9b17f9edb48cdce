/*
 * Cuts a command line into simple commands, finds the word that names each program and looks it up
 * in fixed lists to tell what the whole line is for. `activity` drives the path: forEachCommand
 * hands out views of the line, Command::classify splits each with `words`, and `kind` picks the
 * class. Operators and redirections are searched in the raw text through walkUnquoted, because
 * after `words` has removed the quotes a quoted ">" looks like a real one. The word lists are the
 * one thing that outlives a call, and they are constant once built.
 */
#include "GlimCore/Shell/ShellCommand.hpp"

#include "GlimCore/Shell/UnquotedText.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace glim::ShellCommand {
namespace {

using WordSet = std::unordered_set<std::string_view>;
using SubcommandTable = std::unordered_map<std::string_view, WordSet>;

// The vocabulary behind `kind`. The entries are views of string literals, so they stay valid for
// the whole run. Program names and subcommands are written in lowercase because `classify`
// lowercases what it looks up; an entry with a capital would not match.
struct WordLists {
    // Skipped in front of the command name, together with assignments, so "sudo FOO=1 git push" is
    // judged as "git". Compared with the word as written, before its path is stripped or its case
    // folded.
    WordSet wrappers{"sudo", "env", "time", "command", "nice", "exec", "xargs"};
    WordSet instrumenting{"pytest",     "tsc",     "jest",      "vitest", "eslint",    "ruff",    "mypy",
                          "xcodebuild", "make",    "swiftlint", "ctest",  "gradle",    "gradlew", "mvn",
                          "tox",        "phpunit", "rspec",     "mocha",  "playwright"};
    WordSet pythonModules{"pytest", "unittest", "mypy", "ruff"};
    WordSet carrying{"git", "gh", "curl", "wget", "ssh", "scp", "rsync", "brew"};
    WordSet neutral{"cd", "echo", "printf", "true", "export", "set", "pushd", "popd", ":"};
    WordSet reading{"cat",  "ls",  "head", "tail", "rg",   "grep", "egrep", "fgrep",
                    "find", "fd",  "wc",   "tree", "stat", "file", "diff",  "jq",
                    "less", "pwd", "du",   "nl",   "sort", "uniq", "cut",   "awk"};
    WordSet packageRunners{"npm", "pnpm", "yarn", "bun"};
    // Matched as prefixes of the script name after "run", so "test", "test:unit" and "build-docs"
    // all count.
    std::array<std::string_view, 5> scriptPrefixes{"test", "build", "lint", "typecheck", "check"};
    SubcommandTable instrumentingSubcommands{{"swift", {"test", "build"}},
                                             {"cargo", {"test", "build", "check", "clippy"}},
                                             {"go", {"test", "build", "vet"}},
                                             {"npm", {"test", "t"}},
                                             {"pnpm", {"test", "t"}},
                                             {"yarn", {"test", "build", "lint"}},
                                             {"bun", {"test"}},
                                             {"dotnet", {"test", "build"}}};
    // Looked up after the instrumenting table. A program listed here with another subcommand, such
    // as "pip list", gets no class from this table and falls through to the later checks in
    // `kind`.
    SubcommandTable carryingSubcommands{{"npm", {"install", "i", "ci", "publish"}},
                                        {"pnpm", {"install", "i", "add"}},
                                        {"yarn", {"install", "add"}},
                                        {"bun", {"install", "add"}},
                                        {"pip", {"install"}},
                                        {"pip3", {"install"}}};
};

// The lists are built on the first call; the language makes that initialization happen once even
// when several threads arrive together, and the constant result can then be read without a lock.
const WordLists& wordLists() {
    static const WordLists lists;
    return lists;
}

bool contains(const WordSet& set, std::string_view word) {
    return set.find(word) != set.end();
}

// False both for a name that has no entry and for an entry without this subcommand.
bool tableContains(const SubcommandTable& table, std::string_view name, std::string_view subcommand) {
    auto entry = table.find(name);
    return entry != table.end() && contains(entry->second, subcommand);
}

// Changes A to Z alone, so the result does not depend on the locale and the bytes of UTF-8
// characters stay as they are.
std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Shrinks the view without copying, so the result still points into the caller's text and lives no
// longer than it does.
std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The character a backslash escape inside "$'…'" stands for, from `at` (just past the backslash), which
// moves to the escape's last character: \n, \t, \xHH, \NNN in octal, else the
// character itself.
char escapedCharacter(std::string_view text, std::size_t& at) {
    // Reads at most `most` digits of `base` and returns their value with the number read. It stops
    // at the end of the text or at the first character that is no digit of that base; the count of
    // zero lets the caller tell "no digits" from the value 0.
    const auto digits = [&](std::size_t from, std::size_t most, int base) {
        int value = 0;
        std::size_t used = 0;
        for (; used < most && from + used < text.size(); ++used) {
            const char d = text[from + used];
            int digit = -1;
            if (d >= '0' && d <= '9') digit = d - '0';
            if (base == 16 && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
            if (base == 16 && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
            if (digit < 0 || digit >= base) break;
            value = value * base + digit;
        }
        return std::pair(value, used);
    };
    const char c = text[at];
    if (c == 'n') return '\n';
    if (c == 't') return '\t';
    if (c == 'x') {
        const auto [value, used] = digits(at + 1, 2, 16);
        // A "\x" with no hex digit after it yields the "x" itself, and `at` stays on it.
        if (used == 0) return c;
        // `at` stands on the "x", so adding the count lands on the last digit: "\x41" reads two
        // digits, moves `at` by two and yields 65, "A".
        at += used;
        return static_cast<char>(value);
    }
    if (c >= '0' && c <= '7') {
        const auto [value, used] = digits(at, 3, 8);
        // Here the first digit is the character at `at` itself, hence one less: "\101" reads three
        // digits, moves `at` by two and yields 65. The count is at least one because `c` was just
        // found to be an octal digit.
        at += used - 1;
        // Three octal digits can exceed a byte, and the cast keeps the low eight bits: "\400" is
        // 256 and becomes 0.
        return static_cast<char>(value);
    }
    return c;
}

// The simple commands are contiguous stretches of the line, so they are handed out as views.
template <typename Emit>
void forEachCommand(std::string_view line, Emit&& emit) {
    std::size_t start = 0;
    // Closes the command that runs from `start` to `end`. Empty stretches, as between the two
    // semicolons of "a;;b" or after a final ";", are dropped here.
    auto finish = [&](std::size_t end) {
        std::string_view command = trimmedBlanks(line.substr(start, end - start));
        if (!command.empty()) emit(command);
    };
    walkUnquoted(line, [&](std::size_t i) {
        const char c = line[i];
        const bool doubled = i + 1 < line.size() && line[i + 1] == c;
        std::size_t length = 0;
        if (c == ';' || c == '\n') {
            length = 1;
        } else if (c == '|' && !(i > 0 && line[i - 1] == '>')) {
            // ">|" writes a file over the noclobber option; it joins no commands.
            length = doubled ? 2 : 1;
        } else if (c == '&' && doubled) {
            length = 2;
        }
        if (length == 0) return i;
        finish(i);
        start = i + length;
        // walkUnquoted adds one after each visit, so the operator's last character is returned. In
        // "a && b" the operator is at 2, `start` becomes 4 and the walk resumes from 3, which also
        // keeps the second "&" from being visited.
        return start - 1;
    });
    // The last command has no operator after it to close it.
    finish(line.size());
}

// After ">&", a descriptor number (optionally followed by "-") or a lone "-" duplicates or closes a
// descriptor and writes no file; any other word ("2>&out.log", ">& out") sends output to that file.
bool isDuplication(std::string_view target) {
    if (target.empty() || target.front() != '&') return false;
    std::string_view word = trimmedBlanks(target.substr(1));
    // The word ends at a blank or an operator, so for "&1 | tail" the part looked at is "1".
    word = word.substr(0, word.find_first_of(" \t;|&<>()"));
    const std::size_t digits = word.find_first_not_of("0123456789");
    // "1" holds digits alone, "1-" and "-" leave "-", while "out.log" leaves itself and is a file.
    // An empty word has no other character either and so counts as a duplication.
    return digits == std::string_view::npos || word.substr(digits) == "-";
}

// /dev/null only as a whole word: "/dev/null.log" is an ordinary file.
bool isDevNull(std::string_view target) {
    constexpr std::string_view devNull = "/dev/null";
    if (target.substr(0, devNull.size()) != devNull) return false;
    if (target.size() == devNull.size()) return true;
    const char next = target[devNull.size()];
    return isBlank(next) || next == '&' || next == '>' || next == '<' || next == ')';
}

// "/usr/bin/git" gives "git", "bin/" gives "bin" because trailing slashes are dropped first, "///"
// gives "/" and an empty word stays empty.
std::string_view lastPathComponent(std::string_view word) {
    const std::size_t end = word.find_last_not_of('/');
    if (end == std::string_view::npos) return word.empty() ? word : word.substr(0, 1);
    word = word.substr(0, end + 1);
    const std::size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The leading "-" is ruled out so that an option with a value, such as "--color=auto", is not
// taken for an assignment.
bool isAssignment(std::string_view word) {
    return word.find('=') != std::string_view::npos && !startsWith(word, "-");
}

// GNU sed accepts any unambiguous abbreviation of "--in-place", and no other long option of it
// begins with "--i".
bool editsInPlace(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        if (startsWith(argument, "-i") || startsWith(argument, "--i")) return true;
        // Finds the "i" in a cluster of short options such as "-Ei". Long options are kept out of
        // this test because "--quiet" also contains an "i".
        return startsWith(argument, "-") && !startsWith(argument, "--") &&
               argument.find('i', 1) != std::string::npos;
    });
}

// `kind` calls this when the first operand is "run", so the match found here is that operand, and
// the word after it is the script. A "run" with nothing after it is no script run.
bool runsInstrumentingScript(const std::vector<std::string>& arguments) {
    auto run = std::find_if(arguments.begin(), arguments.end(),
                            [](const std::string& argument) { return asciiLowercased(argument) == "run"; });
    if (run == arguments.end() || run + 1 == arguments.end()) return false;
    const std::string script = asciiLowercased(*(run + 1));
    const auto& prefixes = wordLists().scriptPrefixes;
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return startsWith(script, prefix); });
}

// The prefix test covers versioned names such as "python3.11". The flag must be the separate word
// "-m" with the module as the next word.
bool runsInstrumentingPythonModule(std::string_view name, const std::vector<std::string>& arguments) {
    if (!startsWith(name, "python")) return false;
    auto flag = std::find(arguments.begin(), arguments.end(), "-m");
    return flag != arguments.end() && flag + 1 != arguments.end() &&
           contains(wordLists().pythonModules, *(flag + 1));
}

}  // namespace

std::optional<Command> Command::classify(std::string_view simpleCommand) {
    std::vector<std::string> all = words(simpleCommand);
    const WordLists& lists = wordLists();
    auto first = std::find_if(all.begin(), all.end(), [&](const std::string& word) {
        return !isAssignment(word) && !contains(lists.wrappers, word);
    });
    if (first == all.end()) return std::nullopt;

    const std::string name = asciiLowercased(lastPathComponent(*first));
    const std::vector<std::string> arguments(first + 1, all.end());
    std::optional<std::string> subcommand;
    auto firstOperand = std::find_if(arguments.begin(), arguments.end(),
                                     [](const std::string& argument) { return !startsWith(argument, "-"); });
    if (firstOperand != arguments.end()) subcommand = asciiLowercased(*firstOperand);
    // The qualified name is needed because inside Command a plain `kind` means the data member.
    // The raw text goes along so that redirections can be judged with their quotes still in place.
    return Command{ShellCommand::kind(name, subcommand, arguments, simpleCommand)};
}

// The order of the tests decides. Instrumenting comes before carrying, and neutral names return
// before redirections are looked at, so "echo hi > out" is neutral while "cat a > out" is other. A
// name found in no list is other.
Kind kind(std::string_view name, std::optional<std::string_view> subcommand,
          const std::vector<std::string>& arguments, std::string_view simpleCommand) {
    const WordLists& lists = wordLists();
    if (contains(lists.instrumenting, name)) return Kind::instrumenting;
    if (runsInstrumentingPythonModule(name, arguments)) return Kind::instrumenting;
    if (subcommand) {
        if (tableContains(lists.instrumentingSubcommands, name, *subcommand)) return Kind::instrumenting;
        if (contains(lists.packageRunners, name) && *subcommand == "run" &&
            runsInstrumentingScript(arguments)) {
            return Kind::instrumenting;
        }
        if (tableContains(lists.carryingSubcommands, name, *subcommand)) return Kind::carrying;
    }
    if (contains(lists.carrying, name)) return Kind::carrying;
    if (contains(lists.neutral, name)) return Kind::neutral;
    // "sed" is missing from the reading list because it can rewrite its input; without an in-place
    // option it goes on to the same redirection test as the readers.
    if (name == "sed") {
        if (editsInPlace(arguments)) return Kind::other;
    } else if (!contains(lists.reading, name)) {
        return Kind::other;
    }
    return redirectsToFile(simpleCommand) ? Kind::other : Kind::reading;
}

// One instrumenting command outweighs everything, then one carrying command; reading requires that
// no command was other. "cd src && cat a" is reading because "cd" is neutral, "cat a && rm b" is
// unclassified, and "git pull && make" is instrumenting.
Activity activity(std::string_view commandLine) {
    bool carrying = false, reading = false, other = false, instrumenting = false;
    forEachCommand(commandLine, [&](std::string_view simpleCommand) {
        // forEachCommand cannot be stopped from inside, so once the answer is settled the
        // remaining commands are passed over without being split into words.
        if (instrumenting) return;
        std::optional<Command> command = Command::classify(simpleCommand);
        if (!command) return;
        switch (command->kind) {
            case Kind::instrumenting:
                instrumenting = true;
                break;
            case Kind::carrying:
                carrying = true;
                break;
            case Kind::reading:
                reading = true;
                break;
            case Kind::other:
                other = true;
                break;
            case Kind::neutral:
                break;
        }
    });
    if (instrumenting) return Activity::instrumenting;
    if (carrying) return Activity::carrying;
    return reading && !other ? Activity::reading : Activity::unclassified;
}

std::vector<std::string> commands(std::string_view commandLine) {
    std::vector<std::string> result;
    forEachCommand(commandLine, [&](std::string_view command) { result.emplace_back(command); });
    return result;
}

// A scanner with one state, the open quote, where "$" stands for "$'…'". Quotes join what touches
// them: a"b c"d is the single word "ab cd". A quote left open runs to the end, and its text is
// still returned as a word.
std::vector<std::string> words(std::string_view simpleCommand) {
    std::vector<std::string> result;
    std::string current;
    // Tells "no word yet" from "an empty word", so that '' yields an empty argument while a run of
    // blanks yields nothing.
    bool started = false;
    char quote = 0;
    for (std::size_t i = 0; i < simpleCommand.size(); ++i) {
        const char c = simpleCommand[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                current += c;
            }
        } else if (quote == '$') {
            if (c == '\'') {
                quote = 0;
            } else if (c == '\\' && i + 1 < simpleCommand.size()) {
                // The increment steps past the backslash and the call moves `i` to the escape's
                // last character, so the loop goes on right behind it.
                current += escapedCharacter(simpleCommand, ++i);
            } else {
                current += c;
            }
        } else if (c == '\\') {
            // This branch also serves double quotes, so it must stand before their test: otherwise
            // the escaped quote in "a\"b" would close the string. A backslash at the very end is
            // dropped.
            if (i + 1 < simpleCommand.size()) {
                current += simpleCommand[++i];
                started = true;
            }
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else {
                current += c;
            }
        } else if (opensEscapingQuote(simpleCommand, i)) {
            quote = '$';
            ++i;
            started = true;
        } else if (c == '\'' || c == '"') {
            quote = c;
            started = true;
        } else if (isBlank(c)) {
            if (started) {
                result.push_back(std::move(current));
                // A moved-from string holds an unspecified value, so it is cleared before the next
                // word.
                current.clear();
                started = false;
            }
        } else {
            current += c;
            started = true;
        }
    }
    if (started) result.push_back(std::move(current));
    return result;
}

bool redirectsToFile(std::string_view simpleCommand) {
    bool found = false;
    walkUnquoted(simpleCommand, [&](std::size_t i) {
        if (found || simpleCommand[i] != '>') return i;
        std::size_t target = i + 1;
        if (target < simpleCommand.size() && simpleCommand[target] == '>') ++target;
        std::string_view rest = trimmedBlanks(simpleCommand.substr(target));
        // Resumes at the first character after the operator, so that a later redirection is still
        // seen: in "2>/dev/null >out" the first target is passed over and the second one counts.
        if (isDuplication(rest) || isDevNull(rest)) return target - 1;
        found = true;
        // An index at the end of the text stops the walk.
        return simpleCommand.size();
    });
    return found;
}

}  // namespace glim::ShellCommand
