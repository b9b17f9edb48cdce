#include "GlimCore/Risk/ShellFileUses.hpp"

#include "GlimCore/Rules/ProgramWrapper.hpp"
#include "GlimCore/Shell/HereDocuments.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace glim {
namespace {

using Words = std::vector<std::string>;
using WordSpan = std::span<const std::string>;

// Scripts inside scripts ("sh -c 'eval …'") are read this deep.
constexpr int deepestScript = 4;
// Values a variable may stand for, and words one word may expand to.
constexpr std::size_t mostValues = 16;
constexpr std::string_view blanks = " \t\n";
// Characters of a word that open or close a substitution or subshell, or show it was quoted.
constexpr std::string_view cutting = "$<>`() \t\n";
constexpr std::array<std::string_view, 4> openers = {"$(", "<(", ">(", "`"};
// What no file name holds in a script's text, so a name inside it stands on its own:
// "open('.env')", "HEAD:.env", "if=.env", "@.env", "'~'+'/.ssh/id_rsa'". A "," stays: it may be
// a brace's ("config/.env.{local,test}").
constexpr std::string_view nameEnds = " \t\n'\"`()<>;|&=:@+";

// How a program takes the words it is given.
enum class Grammar {
    opensNothing,  // lists, tests, prints or makes names
    patternFirst,  // a pattern or filter, then files
    programText,   // a script of its own language, then files ("sed -i" writes them)
    copies,        // sources read, the last operand (or -t) written
    moves,         // sources removed, the last operand written
    changes,       // changes or removes its operands
    tee,
    shell,
    eval,
    find,
    fd,
    changesDirectory,
    transfers,  // curl and wget: addresses, files sent and an output
    dd,
    declares,  // export, local and the like: assignments
    git,
    any,  // every word may name a file it opens
};

Grammar grammarOf(std::string_view name) {
    static const std::unordered_map<std::string_view, Grammar> table = [] {
        std::unordered_map<std::string_view, Grammar> all;
        for (const std::string_view each :
             {"ls",      "stat", "echo",  "printf", "test",    "[",        "[[",       "which",
              "whereis", "type", "hash",  "mkdir",  "dirname", "basename", "realpath", "readlink",
              "pwd",     "true", "false", ":",      "du",      "df",       "file",     "tree",
              "sleep",   "kill", "exit",  "return", "unset",   "set",      "shopt",    "alias",
              "umask",   "wait", "popd",  "seq",    "date"})
            all.emplace(each, Grammar::opensNothing);
        for (const std::string_view each : {"grep", "egrep", "fgrep", "rg", "jq"})
            all.emplace(each, Grammar::patternFirst);
        for (const std::string_view each : {"awk", "gawk", "mawk", "nawk", "sed"})
            all.emplace(each, Grammar::programText);
        for (const std::string_view each : {"cp", "install", "rsync", "scp", "ln"})
            all.emplace(each, Grammar::copies);
        for (const std::string_view each :
             {"rm", "unlink", "shred", "truncate", "chmod", "chown", "chgrp", "touch", "chattr", "setfacl"})
            all.emplace(each, Grammar::changes);
        for (const std::string_view each : {"sh", "bash", "zsh", "dash", "ksh"})
            all.emplace(each, Grammar::shell);
        for (const std::string_view each : {"export", "local", "declare", "readonly", "typeset"})
            all.emplace(each, Grammar::declares);
        for (const std::string_view each : {"cd", "pushd"}) all.emplace(each, Grammar::changesDirectory);
        for (const std::string_view each : {"curl", "wget"}) all.emplace(each, Grammar::transfers);
        for (const std::string_view each : {"fd", "fdfind"}) all.emplace(each, Grammar::fd);
        all.emplace("mv", Grammar::moves);
        all.emplace("tee", Grammar::tee);
        all.emplace("eval", Grammar::eval);
        all.emplace("find", Grammar::find);
        all.emplace("dd", Grammar::dd);
        all.emplace("git", Grammar::git);
        return all;
    }();
    const auto found = table.find(name);
    return found == table.end() ? Grammar::any : found->second;
}

bool writesOperands(Grammar grammar) {
    return grammar == Grammar::changes || grammar == Grammar::moves;
}

// Words that open or join shell constructs; the command follows them.
constexpr std::array<std::string_view, 12> keywords = {"!",    "{",  "}",     "if",    "then", "else",
                                                       "elif", "do", "while", "until", "done", "fi"};
// Options of curl and wget whose value is a file they send as it is.
constexpr std::array<std::string_view, 4> sentFileOptions = {"-T", "--upload-file", "--post-file",
                                                             "--body-file"};
// Options of curl and wget whose value is the file they write.
constexpr std::array<std::string_view, 2> outputOptions = {"--output", "--output-document"};
// Tests of find whose value is a name pattern.
constexpr std::array<std::string_view, 8> findNames = {"-name",      "-iname",      "-path",  "-ipath",
                                                       "-wholename", "-iwholename", "-lname", "-ilname"};
constexpr std::array<std::string_view, 4> findRuns = {"-exec", "-execdir", "-ok", "-okdir"};
constexpr std::array<std::string_view, 4> findWrites = {"-fprint", "-fprint0", "-fprintf", "-fls"};
constexpr std::array<std::string_view, 4> fdRuns = {"-x", "--exec", "-X", "--exec-batch"};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

template <std::size_t size>
bool isOneOf(const std::array<std::string_view, size>& list, std::string_view word) {
    return std::ranges::find(list, word) != list.end();
}

std::string programName(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    std::string name(slash == std::string_view::npos ? word : word.substr(slash + 1));
    std::ranges::transform(name, name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return name;
}

bool isAssignment(std::string_view word) {
    return word.find('=') != std::string_view::npos && !word.starts_with('-');
}

bool isShortOptions(std::string_view word) {
    return word.size() > 1 && word.starts_with('-') && !word.starts_with("--");
}

bool isOption(std::string_view word) {
    return word.size() > 1 && word.starts_with('-');
}

bool isNameCharacter(char c, bool first) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
}

bool isVariableName(std::string_view name) {
    for (std::size_t index = 0; index < name.size(); ++index) {
        if (!isNameCharacter(name[index], index == 0)) return false;
    }
    return !name.empty();
}

// GNU sed takes any abbreviation of "--in-place"; no other option of it holds an "i".
bool editsInPlace(WordSpan operands) {
    return std::ranges::any_of(operands, [](std::string_view word) {
        return word.starts_with("--i") || (isShortOptions(word) && word.find('i') != std::string_view::npos);
    });
}

class LineReader {
public:
    explicit LineReader(int depth) : depth_(depth) {}

    void readLine(std::string_view line) {
        const std::vector<std::string> simpleCommands = ShellCommand::commands(withoutDataDocuments(line));
        for (std::size_t index = 0; index < simpleCommands.size(); ++index) {
            earlier_ = std::span(simpleCommands).first(index);
            Words words = ShellCommand::words(simpleCommands[index]);
            assignLoop(words);
            for (Words& piece : pieces(std::move(words))) readPiece(std::move(piece));
        }
        earlier_ = {};
    }

    std::vector<ShellFileUse> uses;

private:
    // A here-document handed to cat, tee or a program that opens nothing is the text of a file
    // being written or shown, not a script: it is left out, as echo's words are. Any other program
    // on its line (a shell, an interpreter, a client that runs what it reads), or a line that goes
    // on past the body into a pipe or list, may run it.
    static std::string withoutDataDocuments(std::string_view line) {
        const std::vector<ShellCommand::HereDocument> documents = ShellCommand::hereDocuments(line);
        if (documents.empty()) return std::string(line);
        std::string kept;
        std::size_t from = 0;
        for (const ShellCommand::HereDocument& document : documents) {
            if (!handsOnlyData(document.opening)) continue;
            kept.append(line.substr(from, document.bodyStart - from));
            from = document.bodyEnd;
        }
        kept.append(line.substr(from));
        return kept;
    }

    static bool handsOnlyData(std::string_view opening) {
        const std::size_t last = opening.find_last_not_of(blanks);
        if (last == std::string_view::npos || opening[last] == '|' || opening[last] == '&') return false;
        for (const std::string& command : ShellCommand::commands(opening)) {
            const Words words = ShellCommand::words(command);
            const std::optional<std::size_t> program = ProgramWrapper::programIndex(words);
            if (!program || *program >= words.size()) return false;
            const std::string name = programName(words[*program]);
            if (name != "cat" && name != "tee" && grammarOf(name) != Grammar::opensNothing) return false;
        }
        return true;
    }

    // Cuts a simple command's words at command and process substitutions, backquotes and
    // subshells, so that each command inside is read as one of its own; words after a closing ")"
    // or "`" go back to the command around it, and a closing ")" is taken off every word's end (a
    // subshell may open in an earlier simple command). A word with blanks in it was quoted: a
    // substitution inside is read as a line of its own.
    std::vector<Words> pieces(Words words) {
        const bool plain = std::ranges::none_of(words, [](std::string_view word) {
            return word.find_first_of(cutting) != std::string_view::npos;
        });
        std::vector<Words> finished;
        if (plain) {
            finished.push_back(std::move(words));
            return finished;
        }
        std::vector<Words> open(1);
        for (std::string& word : words) {
            if (word.find_first_of(cutting) == std::string::npos) {
                open.back().push_back(std::move(word));
                continue;
            }
            if (word.find_first_of(blanks) != std::string::npos) {
                readQuotedSubstitution(word);
                open.back().push_back(word);
                continue;
            }
            std::string_view rest = word;
            for (;;) {
                std::size_t at = std::string_view::npos;
                std::size_t length = 0;
                for (const std::string_view opener : openers) {
                    const std::size_t found = rest.find(opener);
                    const bool closes = opener == "`" && found + 1 == rest.size() && open.size() > 1;
                    if (found < at && !closes) {
                        at = found;
                        length = opener.size();
                    }
                }
                if (at != 0 && rest.starts_with('(')) {
                    at = 0;
                    length = 1;
                }
                if (at == std::string_view::npos) break;
                if (at > 0) open.back().emplace_back(rest.substr(0, at));
                open.emplace_back();
                rest.remove_prefix(at + length);
            }
            std::size_t closing = 0;
            while (!rest.empty() && (rest.back() == ')' || rest.back() == '`')) {
                rest.remove_suffix(1);
                if (open.size() - closing > 1) ++closing;
            }
            if (!rest.empty()) open.back().emplace_back(rest);
            for (; closing > 0; --closing) {
                finished.push_back(std::move(open.back()));
                open.pop_back();
            }
        }
        for (Words& piece : open) finished.push_back(std::move(piece));
        return finished;
    }

    // "$(…)" and "`…`" still run inside double quotes.
    void readQuotedSubstitution(std::string_view word) {
        std::size_t at = std::string_view::npos;
        for (const std::string_view opener : {"$(", "`"}) {
            if (const std::size_t found = word.find(opener); found < at) at = found + opener.size();
        }
        if (at != std::string_view::npos) readScript(word.substr(at));
    }

    // The path as the shell opens it: "$HOME" read as "~", a relative one from the last "cd".
    std::optional<std::string> opened(std::string_view word) const {
        if (word.empty() || word == "-") return std::nullopt;
        std::string path(word);
        for (const std::string_view home : {"$HOME", "${HOME}"}) {
            if (word.starts_with(home) && (word.size() == home.size() || word[home.size()] == '/'))
                path = "~" + path.substr(home.size());
        }
        if (directory_ && !path.starts_with('/') && !path.starts_with('~')) path = *directory_ + "/" + path;
        return path;
    }

    void add(std::string_view word, bool writes = false) {
        TextSet& seen = writes ? written_ : read_;
        // Most words of a long text are opened as written and met before.
        if (!directory_ && !word.starts_with('$') && seen.contains(word)) return;
        std::optional<std::string> path = opened(word);
        if (path && seen.insert(*path).second) uses.push_back({std::move(*path), writes});
    }

    // A word of a program that may open any file named in it: each name inside it, then the word
    // (a file name may hold a blank). Inside a script "*" and "?" are mostly a pattern's (".*" in
    // a sed or Perl expression), so a name there that holds one is left out; the whole word is
    // still judged as a glob.
    void addNames(std::string_view word, bool writes = false) {
        if (word.find_first_of(nameEnds) != std::string_view::npos) {
            for (std::size_t start = 0; start < word.size();) {
                const std::size_t end = std::min(word.find_first_of(nameEnds, start), word.size());
                const std::string_view name = word.substr(start, end - start);
                if (!name.empty() && name.find_first_of("*?[") == std::string_view::npos) add(name, writes);
                start = end + 1;
            }
        }
        if (!isOption(word)) add(word, writes);
    }

    void addAllNames(WordSpan words, bool writes = false) {
        for (const std::string& word : words) addNames(word, writes);
    }

    // The values of the variables a word uses, in its place; a variable not assigned in the line
    // stays as written.
    Words expanded(const std::string& word) const {
        Words results(1);
        for (std::size_t index = 0; index < word.size();) {
            std::size_t end = index + 1;
            std::string_view name;
            if (word[index] == '$' && index + 1 < word.size()) {
                const bool braced = word[index + 1] == '{';
                const std::size_t start = index + (braced ? 2 : 1);
                std::size_t stop = start;
                while (stop < word.size() && isNameCharacter(word[stop], stop == start)) ++stop;
                if (!braced || (stop < word.size() && word[stop] == '}')) {
                    name = std::string_view(word).substr(start, stop - start);
                    end = stop + (braced ? 1 : 0);
                }
            }
            const auto values = name.empty() ? variables_.end() : variables_.find(name);
            if (values == variables_.end() || values->second.empty()) {
                for (std::string& result : results) result.append(word, index, end - index);
            } else {
                Words next;
                for (const std::string& result : results) {
                    for (const std::string& value : values->second) {
                        if (next.size() < mostValues) next.push_back(result + value);
                    }
                }
                results = std::move(next);
            }
            index = end;
        }
        return results;
    }

    Words expandedAll(Words words) const {
        if (variables_.empty()) return words;
        Words all;
        for (std::string& word : words) {
            if (word.find('$') == std::string::npos) {
                all.push_back(std::move(word));
                continue;
            }
            for (std::string& each : expanded(word)) all.push_back(std::move(each));
        }
        return all;
    }

    void assign(std::string_view word) {
        const std::size_t equals = word.find('=');
        std::string_view name = word.substr(0, equals);
        if (name.ends_with('+')) name.remove_suffix(1);
        if (equals == std::string_view::npos || !isVariableName(name)) return;
        std::string value(word.substr(equals + 1));
        if (value.starts_with("~")) value = opened(value).value_or(value);
        variables_[std::string(name)] = {std::move(value)};
    }

    // Takes the redirections out of a command's words, adding the files "<" reads and the files
    // ">" writes. An operator may stand alone, start a word ("<file", "2>&1") or follow a word
    // ("cat .env>out").
    Words withoutRedirections(Words words) {
        const bool plain = std::ranges::none_of(
            words, [](std::string_view word) { return word.find_first_of("<>") != std::string_view::npos; });
        if (plain) return words;
        Words kept;
        enum class Next { word, skipped, input, output, duplicated } next = Next::word;
        for (std::string& whole : words) {
            const std::string_view word = whole;
            if (next != Next::word) {
                const bool descriptor =
                    word == "-" || word.find_first_not_of("0123456789") == std::string_view::npos;
                if (next == Next::input) add(word);
                if (next == Next::output || (next == Next::duplicated && !descriptor)) add(word, true);
                next = Next::word;
                continue;
            }
            // A word with blanks in it was quoted, and a quoted "<" redirects nothing.
            const std::size_t operatorAt = word.find_first_of("<>");
            if (operatorAt == std::string_view::npos ||
                word.find_first_of(blanks) != std::string_view::npos) {
                kept.push_back(std::move(whole));
                continue;
            }
            // A descriptor number or "&" before the operator belongs to it.
            const std::string_view before = word.substr(0, operatorAt);
            if (before.find_first_not_of("0123456789&") != std::string_view::npos) kept.emplace_back(before);
            const std::string_view operatorText = word.substr(operatorAt);
            const std::size_t end = operatorText.find_first_not_of("<>&|-");
            const std::string_view operatorPart = operatorText.substr(0, end);
            const std::string_view target = end == std::string_view::npos ? "" : operatorText.substr(end);
            if (operatorText.starts_with("<<") || operatorText.starts_with("<&")) {
                // A here-document's delimiter or a duplication: nothing opened.
                if (target.empty()) next = Next::skipped;
            } else if (operatorText.starts_with('>') || operatorPart == "<>") {
                const bool duplicates = operatorPart.find('&') != std::string_view::npos;
                if (target.empty()) {
                    next = duplicates ? Next::duplicated : Next::output;
                } else if (!duplicates || target.find_first_not_of("0123456789-") != std::string_view::npos) {
                    add(target, true);
                }
            } else if (operatorText.size() > 1) {
                add(operatorText.substr(1));
            } else {
                next = Next::input;
            }
        }
        return kept;
    }

    static bool isLoop(const Words& words) {
        return words.size() > 2 && words[0] == "for" && words[2] == "in" && isVariableName(words[1]);
    }

    // "for f in ~/.ssh/*": the loop's variable stands for every word of its list; a list that a
    // substitution prints, "$(ls ~/.ssh)", for the words that substitution names.
    void assignLoop(const Words& words) {
        if (!isLoop(words)) return;
        Words values;
        for (std::size_t index = 3; index < words.size() && values.size() < mostValues; ++index) {
            std::string_view value = words[index];
            while (!value.empty() && (value.front() == '$' || value.front() == '(' || value.front() == '`'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ')' || value.back() == '`')) value.remove_suffix(1);
            if (!value.empty()) values.emplace_back(value);
        }
        variables_[words[1]] = std::move(values);
    }

    void readPiece(Words all) {
        const Words words = withoutRedirections(expandedAll(std::move(all)));
        if (isLoop(words)) return;
        std::size_t start = 0;
        while (start < words.size() && (isAssignment(words[start]) || isOneOf(keywords, words[start]))) {
            assign(words[start]);
            ++start;
        }
        const WordSpan command = std::span(words).subspan(start);
        if (!command.empty()) readCommand(command);
    }

    void readCommand(WordSpan command) {
        const std::optional<std::size_t> program = ProgramWrapper::programIndex(command);
        // A wrapper option not known here may take the next word: any of them may be a file.
        if (!program) {
            addAllNames(command);
            return;
        }
        const Grammar grammar = grammarOf(programName(command[*program]));
        const WordSpan operands = command.subspan(*program + 1);
        readOperands(grammar, command.subspan(*program), operands);
        // xargs hands the program what the commands before it print, from the words they name.
        const bool fromXargs = std::ranges::any_of(
            command.first(*program), [](const std::string& word) { return programName(word) == "xargs"; });
        if (!fromXargs || grammar == Grammar::opensNothing) return;
        for (const std::string& before : earlier_)
            addAllNames(ShellCommand::words(before), writesOperands(grammar));
    }

    void readOperands(Grammar grammar, WordSpan withProgram, WordSpan operands) {
        switch (grammar) {
            case Grammar::opensNothing:
                return;
            case Grammar::changesDirectory:
                return changeDirectory(operands);
            case Grammar::shell:
                return readShellScript(operands);
            case Grammar::eval: {
                std::string script;
                for (const std::string& word : operands) script += word + " ";
                return readScript(script);
            }
            case Grammar::find:
                return readFind(operands);
            case Grammar::fd:
                return readFd(operands);
            case Grammar::transfers:
                return readTransfer(programName(withProgram.front()), operands);
            case Grammar::patternFirst:
                return readPatternFirst(operands);
            case Grammar::programText:
                return readProgramText(programName(withProgram.front()) == "sed" && editsInPlace(operands),
                                       operands);
            case Grammar::copies:
            case Grammar::moves:
                return readCopy(operands, grammar == Grammar::moves);
            case Grammar::changes:
            case Grammar::tee:
                for (const std::string& word : operands) {
                    if (!isOption(word)) add(word, true);
                }
                return;
            case Grammar::dd:
                for (const std::string_view word : operands) {
                    if (word.starts_with("if=")) add(word.substr(3));
                    if (word.starts_with("of=")) add(word.substr(3), true);
                }
                return;
            case Grammar::declares:
                for (const std::string& word : operands) assign(word);
                return;
            case Grammar::git:
                return readGit(operands);
            case Grammar::any:
                // The program's own word is a name to run, unless it is a line of a script.
                if (withProgram.front().find_first_of(nameEnds) != std::string::npos)
                    addNames(withProgram.front());
                return addAllNames(operands);
        }
    }

    void changeDirectory(WordSpan operands) {
        const auto target = std::ranges::find_if(
            operands, [](const std::string& word) { return !word.starts_with('-') || word == "-"; });
        if (target == operands.end()) {
            directory_ = "~";
        } else if (*target == "-") {
            directory_.reset();
        } else {
            directory_ = opened(*target);
        }
    }

    void readScript(std::string_view script) {
        if (depth_ >= deepestScript) return;
        LineReader inner(depth_ + 1);
        inner.directory_ = directory_;
        inner.variables_ = variables_;
        inner.readLine(script);
        uses.insert(uses.end(), inner.uses.begin(), inner.uses.end());
    }

    // "sh -c script", "bash -o pipefail -lc script", "sh -c -- script": the first operand after the
    // options once one of them holds "c"; without it, a script file. What follows either is handed
    // to the script as its arguments.
    void readShellScript(WordSpan operands) {
        bool command = false;
        for (std::size_t index = 0; index < operands.size(); ++index) {
            const std::string& word = operands[index];
            const bool option = word.size() > 1 && (word.starts_with('-') || word.starts_with('+'));
            if (option && word != "--") {
                if (word == "-o" || word == "+o" || word == "-O" || word == "+O") {
                    ++index;
                } else if (word == "--rcfile" || word == "--init-file") {
                    if (++index < operands.size()) add(operands[index]);
                } else if (isShortOptions(word) && word.find('c') != std::string::npos) {
                    command = true;
                }
                continue;
            }
            if (word == "--") ++index;
            if (index >= operands.size()) return;
            if (command) {
                readScript(operands[index]);
                ++index;
            }
            return addAllNames(operands.subspan(index));
        }
    }

    // "find ~/.ssh -type f -exec cat {} +" opens every file under its start points that its name
    // patterns pick, for the program it runs; a find that runs none only lists names.
    void readFind(WordSpan operands) {
        Words found;
        std::size_t index = 0;
        for (; index < operands.size(); ++index) {
            const std::string& word = operands[index];
            if (word.starts_with('-') || word == "(" || word == "!") break;
            found.push_back(word);
        }
        bool runs = false;
        bool changes = false;
        for (; index < operands.size(); ++index) {
            const std::string& word = operands[index];
            if (index + 1 >= operands.size()) break;
            if (isOneOf(findNames, word)) {
                found.push_back(operands[++index]);
            } else if (isOneOf(findWrites, word)) {
                add(operands[++index], true);
            } else if (isOneOf(findRuns, word)) {
                std::size_t end = index + 1;
                while (end < operands.size() && operands[end] != ";" && operands[end] != "+") ++end;
                const WordSpan run = operands.subspan(index + 1, end - index - 1);
                const std::optional<std::size_t> program = ProgramWrapper::programIndex(run);
                const Grammar grammar = program ? grammarOf(programName(run[*program])) : Grammar::any;
                runs = runs || grammar != Grammar::opensNothing;
                changes = changes || writesOperands(grammar);
                readCommand(run);
                index = end;
            }
        }
        if (!runs) return;
        for (const std::string& word : found) add(word, changes);
    }

    // "fd -H .env -x cat": the pattern and paths name what the program it runs opens.
    void readFd(WordSpan operands) {
        const auto run =
            std::ranges::find_if(operands, [](std::string_view word) { return isOneOf(fdRuns, word); });
        if (run == operands.end()) return;
        const std::size_t at = static_cast<std::size_t>(run - operands.begin());
        for (const std::string& word : operands.first(at)) {
            if (!isOption(word)) add(word);
        }
        if (at + 1 < operands.size()) readCommand(operands.subspan(at + 1));
    }

    // A pattern or filter first, unless an option ("-e", "-f", "--regexp=") gives one; a "-f"
    // file is read as much as the operands.
    void readPatternFirst(WordSpan operands) {
        const bool patternGiven = std::ranges::any_of(operands, [](std::string_view word) {
            return word.starts_with("--regexp") || word.starts_with("--file") ||
                   (isShortOptions(word) && word.find_first_of("ef") != std::string_view::npos);
        });
        bool patternPending = !patternGiven;
        bool optionsEnded = false;
        for (const std::string& word : operands) {
            if (!optionsEnded && word == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && word.starts_with("--")) {
                if (const std::size_t equals = word.find('='); equals != std::string::npos)
                    add(std::string_view(word).substr(equals + 1));
            } else if (!optionsEnded && isShortOptions(word)) {
                continue;
            } else if (patternPending) {
                patternPending = false;
            } else {
                add(word);
            }
        }
    }

    // awk and sed: their program is a script that may open files ("getline < f", "r f"), so the
    // names in it count, and so do the files it is given; "sed -i" writes them.
    void readProgramText(bool writes, WordSpan operands) {
        bool programPending = true;
        bool optionsEnded = false;
        for (std::size_t index = 0; index < operands.size(); ++index) {
            const std::string& word = operands[index];
            if (!optionsEnded && word == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && word.starts_with("--")) {
                if (word.starts_with("--expression") || word.starts_with("--file")) programPending = false;
                addNames(word);
            } else if (!optionsEnded && isShortOptions(word)) {
                const bool program = word.back() == 'e' || word.back() == 'f';
                programPending = programPending && !program;
                if ((program || word == "-v" || word == "-F") && index + 1 < operands.size())
                    addNames(operands[++index]);
            } else if (programPending) {
                programPending = false;
                addNames(word);
            } else {
                add(word, writes);
            }
        }
    }

    // Sources then a destination, or "-t directory" and sources; a move removes its sources.
    void readCopy(WordSpan operands, bool sourcesWritten) {
        Words files;
        std::optional<std::string> target;
        bool optionsEnded = false;
        for (std::size_t index = 0; index < operands.size(); ++index) {
            const std::string& word = operands[index];
            if (!optionsEnded && word == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && word == "-t" && index + 1 < operands.size()) {
                target = operands[++index];
            } else if (!optionsEnded && word.starts_with("--target-directory=")) {
                target = word.substr(word.find('=') + 1);
            } else if (!optionsEnded && isOption(word)) {
                if (const std::size_t equals = word.find('='); equals != std::string::npos)
                    add(std::string_view(word).substr(equals + 1));
            } else {
                files.push_back(word);
            }
        }
        if (!target && !files.empty()) {
            target = std::move(files.back());
            files.pop_back();
        }
        for (const std::string& file : files) add(file, sourcesWritten);
        if (target) add(*target, true);
    }

    // A commit or tag message is text, not a file.
    void readGit(WordSpan operands) {
        for (std::size_t index = 0; index < operands.size(); ++index) {
            const std::string& word = operands[index];
            if (word == "--message" || (isShortOptions(word) && word.back() == 'm')) {
                ++index;
            } else if (!word.starts_with("--message=")) {
                addNames(word);
            }
        }
    }

    // What curl and wget send from files ("-T file", "--post-file=file", "-d @file",
    // "-F name=@file;type=…", "--data-urlencode name@file", file:// addresses) and the file
    // they write ("-o", "--output", wget's "-O"); an address is no file.
    void readTransfer(std::string_view name, WordSpan operands) {
        const std::string_view outputShort = name == "wget" ? "-O" : "-o";
        enum class Value { none, sent, output } pending = Value::none;
        for (const std::string& word : operands) {
            std::string_view value = word;
            if (pending != Value::none) {
                add(value, pending == Value::output);
                pending = Value::none;
                continue;
            }
            if (value.starts_with("--")) {
                const std::size_t equals = value.find('=');
                const std::string_view option = value.substr(0, equals);
                if (equals == std::string_view::npos) {
                    if (isOneOf(sentFileOptions, option)) pending = Value::sent;
                    if (isOneOf(outputOptions, option)) pending = Value::output;
                    continue;
                }
                value.remove_prefix(equals + 1);
                if (isOneOf(sentFileOptions, option) || isOneOf(outputOptions, option)) {
                    add(value, isOneOf(outputOptions, option));
                    continue;
                }
            } else if (isShortOptions(value)) {
                if (value == "-T" || value.back() == outputShort.back()) {
                    pending = value == "-T" ? Value::sent : Value::output;
                    continue;
                }
                const bool upload = value[1] == 'T';
                const bool output = value.substr(0, 2) == outputShort;
                value.remove_prefix(2);
                if (upload || output) {
                    add(value, output);
                    continue;
                }
            }
            if (value.starts_with("file://")) {
                add(value.substr(std::string_view("file://").size()));
                continue;
            }
            std::size_t file = std::string_view::npos;
            if (value.starts_with('@') || value.starts_with('<')) {
                file = 1;
            } else if (const std::size_t at = value.find_first_of("@<");
                       at != std::string_view::npos && at > 0) {
                file = at + 1;
            }
            if (file == std::string_view::npos) continue;
            value.remove_prefix(file);
            add(value.substr(0, value.find(';')));
        }
    }

    int depth_;
    std::optional<std::string> directory_;
    // What the variables assigned earlier in the line stand for.
    std::map<std::string, Words, std::less<>> variables_;
    // The simple commands of the line before the one being read.
    std::span<const std::string> earlier_;
    // What `uses` holds already, so that a word repeated in a long text is judged once.
    TextSet read_;
    TextSet written_;
};

}  // namespace

std::vector<ShellFileUse> shellFileUses(std::string_view commandLine) {
    LineReader reader(0);
    reader.readLine(commandLine);
    return std::move(reader.uses);
}

}  // namespace glim
