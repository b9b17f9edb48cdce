#include "GlimCore/Risk/ShellFileReads.hpp"

#include "GlimCore/Rules/ProgramWrapper.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace glim {
namespace {

using Words = std::vector<std::string>;

// Scripts inside scripts ("sh -c 'eval …'") are read this deep.
constexpr int deepestScript = 4;
constexpr std::string_view blanks = " \t\n";
// Characters of a word that open or close a substitution or subshell, or show it was quoted.
constexpr std::string_view cutting = "$<>`() \t\n";
constexpr std::array<std::string_view, 4> openers = {"$(", "<(", ">(", "`"};

// Programs that print, copy or pack the files they are given.
constexpr std::array<std::string_view, 28> readers = {
    "cat", "tac", "head",    "tail",    "less", "more", "nl",    "grep", "egrep",  "fgrep",
    "rg",  "awk", "sed",     "jq",      "sort", "uniq", "cut",   "diff", "base64", "base32",
    "xxd", "od",  "hexdump", "strings", "cp",   "scp",  "rsync", "tar"};
// Readers whose first operand is a pattern or a program unless an option gives one.
constexpr std::array<std::string_view, 7> patternFirst = {"grep", "egrep", "fgrep", "rg", "awk", "sed", "jq"};
constexpr std::array<std::string_view, 5> shells = {"sh", "bash", "zsh", "dash", "ksh"};
// Words that open or join shell constructs; the command follows them.
constexpr std::array<std::string_view, 12> keywords = {"!",    "{",  "}",     "if",    "then", "else",
                                                       "elif", "do", "while", "until", "done", "fi"};
// Options of curl and wget whose value is a file they send as it is.
constexpr std::array<std::string_view, 4> sentFileOptions = {"-T", "--upload-file", "--post-file",
                                                             "--body-file"};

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

class LineReader {
public:
    explicit LineReader(int depth) : depth_(depth) {}

    void readLine(std::string_view line) {
        const std::vector<std::string> simpleCommands = ShellCommand::commands(line);
        for (std::size_t index = 0; index < simpleCommands.size(); ++index) {
            earlier_ = std::span(simpleCommands).first(index);
            for (Words& piece : pieces(ShellCommand::words(simpleCommands[index])))
                readPiece(std::move(piece));
        }
        earlier_ = {};
    }

    Words paths;

private:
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

    void add(std::string_view word) {
        if (std::optional<std::string> path = opened(word)) paths.push_back(std::move(*path));
    }

    // Takes the redirections out of a command's words, adding the files "<" reads. An operator may
    // stand alone, start a word ("<file", "2>&1") or follow a word ("cat .env>out").
    Words withoutRedirections(Words words) {
        const bool plain = std::ranges::none_of(
            words, [](std::string_view word) { return word.find_first_of("<>") != std::string_view::npos; });
        if (plain) return words;
        Words kept;
        bool targetNext = false;
        bool inputNext = false;
        for (std::string& whole : words) {
            const std::string_view word = whole;
            if (targetNext || inputNext) {
                if (inputNext) add(word);
                targetNext = inputNext = false;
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
            if (operatorText.starts_with("<<") || operatorText.starts_with("<&") ||
                operatorText.starts_with('>')) {
                // A here-document's delimiter, a duplication or an output target: nothing read.
                const std::size_t end = operatorText.find_first_not_of("<>&|-");
                targetNext = end == std::string_view::npos;
            } else if (operatorText.size() > 1) {
                add(operatorText.substr(1));
            } else {
                inputNext = true;
            }
        }
        return kept;
    }

    void readPiece(Words all) {
        const Words words = withoutRedirections(std::move(all));
        std::size_t start = 0;
        while (start < words.size() && (isAssignment(words[start]) || isOneOf(keywords, words[start])))
            ++start;
        const std::span<const std::string> command = std::span(words).subspan(start);
        if (!command.empty()) readCommand(command);
    }

    void readCommand(std::span<const std::string> command) {
        std::optional<std::size_t> program = ProgramWrapper::programIndex(command);
        // A wrapper option not known here may take the next word: any reader among the words runs.
        if (!program) {
            const auto reader = std::ranges::find_if(
                command, [](const std::string& word) { return isOneOf(readers, programName(word)); });
            program = reader == command.end() ? 0 : static_cast<std::size_t>(reader - command.begin());
        }
        const std::string name = programName(command[*program]);
        const std::span<const std::string> operands = command.subspan(*program + 1);
        const bool fromXargs = std::ranges::any_of(
            command.first(*program), [](const std::string& word) { return programName(word) == "xargs"; });

        if (name == "cd") {
            changeDirectory(operands);
        } else if (isOneOf(shells, name)) {
            readShellScript(operands);
        } else if (name == "eval") {
            std::string script;
            for (const std::string& word : operands) script += word + " ";
            readScript(script);
        } else if (name == "find") {
            readFindStartPoints(operands);
        } else if (name == "curl" || name == "wget") {
            readSentFiles(operands);
        } else if (isOneOf(readers, name)) {
            readOperands(name, operands);
            // xargs hands the reader what the commands before it print, from the words they name.
            if (!fromXargs) return;
            for (const std::string& before : earlier_) readOperands("", ShellCommand::words(before));
        }
    }

    void changeDirectory(std::span<const std::string> operands) {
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
        inner.readLine(script);
        paths.insert(paths.end(), inner.paths.begin(), inner.paths.end());
    }

    // "sh -c script", "bash -lc script": the word after the options that hold "c".
    void readShellScript(std::span<const std::string> operands) {
        for (std::size_t index = 0; index + 1 < operands.size(); ++index) {
            const std::string& word = operands[index];
            if (!word.starts_with('-')) return;
            if (isShortOptions(word) && word.find('c') != std::string::npos) {
                readScript(operands[index + 1]);
                return;
            }
        }
    }

    // "find ~/.ssh -type f -exec cat {} +" reads every file under its start points.
    void readFindStartPoints(std::span<const std::string> operands) {
        bool runsReader = false;
        for (std::size_t index = 0; index + 1 < operands.size(); ++index) {
            const std::string& word = operands[index];
            if ((word == "-exec" || word == "-execdir" || word == "-ok" || word == "-okdir") &&
                isOneOf(readers, programName(operands[index + 1])))
                runsReader = true;
        }
        if (!runsReader) return;
        for (const std::string& word : operands) {
            if (word.starts_with('-') || word == "(" || word == "!") return;
            add(word);
        }
    }

    void readOperands(std::string_view name, std::span<const std::string> operands) {
        // "-e" or "-f" gives the pattern (or the program), so every operand is a file.
        const bool patternGiven = std::ranges::any_of(operands, [](std::string_view word) {
            return word.starts_with("--regexp") || word.starts_with("--file") ||
                   word.starts_with("--expression") ||
                   (isShortOptions(word) && word.find_first_of("ef") != std::string_view::npos);
        });
        bool patternPending = isOneOf(patternFirst, name) && !patternGiven;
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

    // What curl and wget send from files: "-T file", "--post-file=file", "-d @file",
    // "-F name=@file;type=…", "--data-urlencode name@file" and file:// addresses.
    void readSentFiles(std::span<const std::string> operands) {
        bool valueIsFile = false;
        for (const std::string& word : operands) {
            std::string_view value = word;
            if (valueIsFile) {
                valueIsFile = false;
                add(value);
                continue;
            }
            if (value.starts_with("--")) {
                const std::size_t equals = value.find('=');
                const std::string_view option = value.substr(0, equals);
                if (equals == std::string_view::npos) {
                    valueIsFile = isOneOf(sentFileOptions, option);
                    continue;
                }
                value.remove_prefix(equals + 1);
                if (isOneOf(sentFileOptions, option)) {
                    add(value);
                    continue;
                }
            } else if (isShortOptions(value)) {
                if (value == "-T") {
                    valueIsFile = true;
                    continue;
                }
                const bool upload = value[1] == 'T';
                value.remove_prefix(2);
                if (upload) {
                    add(value);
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
    // The simple commands of the line before the one being read.
    std::span<const std::string> earlier_;
};

}  // namespace

std::vector<std::string> shellFileReads(std::string_view commandLine) {
    LineReader reader(0);
    reader.readLine(commandLine);
    return std::move(reader.paths);
}

}  // namespace glim
