/*
 * Steps over leading wrappers in a split command until it stands on a word that names no wrapper.
 * programIndex drives the loop: wrapperAt looks for a table row named at the current word,
 * programAfter walks that wrapper's options, operands and assignments, and the index it finds is
 * where the next look begins, so wrappers may nest. optionWords tells it how many words an option
 * takes. An empty result from programAfter ends the whole search, since a wrong count could take
 * an option's value for the program.
 */
#include "GlimCore/Rules/ProgramWrapper.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace glim {
namespace {

// Where an option's value stands, which decides whether the next word belongs to it. An unknown
// option has no enumerator: the lookups return an empty optional for it.
enum class OptionValue {
    none,      // a flag
    required,  // attached ("-n5", "--lines=5") or the next word
    attached,  // only attached: "-e" alone takes none
};

// One row of the table. Rows are written with designated initializers, which must follow the order
// of the fields here, and a field left out means that the wrapper has none of that kind. The name
// must not be empty, as namedAt reads its first word without a check.
struct Wrapper {
    // The words that name it: the first compared with the last path component of the command's
    // first word, any others ("uv run", "uv tool run") as written.
    std::vector<std::string_view> name{};
    // Letters as getopt reads them: ":" after one that takes a value, "::" after one that takes
    // only an attached value.
    std::string_view shortOptions{};
    // "name" for a flag, "name=" for one that takes a value, "name?" for one whose value only
    // follows "=".
    std::vector<std::string_view> longOptions{};
    std::size_t operands = 0;  // words between the options and the program: timeout's duration
    bool assignments = false;  // NAME=value words before the program
    // Options after the program are still its own, so only "--" before the program fixes it.
    bool separatorFixesProgram = false;
};

// Only options that leave the program in place are listed: those that read a command from a
// string (env -S, npx -c), list, edit or check instead of running (sudo -l, sudo -e, doas -C), or
// print and exit are unknown here, so a command using one gets only its exact rule.
const std::vector<Wrapper>& wrappers() {
    // Built once, on the first call, in an initialization that C++ makes thread-safe. The vector
    // is constant afterwards, so wrapperAt may hand out pointers to its rows.
    static const std::vector<Wrapper> table = [] {
        const std::vector<std::string_view> npmExec = {
            "yes", "no", "package=", "quiet", "workspace=", "workspaces", "include-workspace-root"};
        const std::vector<std::string_view> bunx = {"bun", "package=", "no-install", "verbose", "silent"};
        // Shared by uvx and uv tool run, so a change here reaches both; uv run has a list of its
        // own.
        const std::vector<std::string_view> uvTool = {
            "from=",   "with=",    "with-editable=", "with-requirements=",
            "python=", "isolated", "offline",        "no-cache",
            "quiet",   "verbose",  "index=",         "default-index="};
        return std::vector<Wrapper>{
            {.name = {"env"},
             .shortOptions = "0iu:C:v",
             .longOptions = {"null", "ignore-environment", "unset=", "chdir=", "debug", "block-signal?",
                             "default-signal?", "ignore-signal?"},
             .assignments = true},
            {.name = {"sudo"},
             .shortOptions = "ABbEHiknNPSsa:C:c:D:g:p:R:r:T:t:U:u:",
             .longOptions = {"askpass",
                             "bell",
                             "background",
                             "preserve-env?",
                             "set-home",
                             "login",
                             "reset-timestamp",
                             "no-update",
                             "non-interactive",
                             "preserve-groups",
                             "stdin",
                             "shell",
                             "auth-type=",
                             "close-from=",
                             "login-class=",
                             "chdir=",
                             "group=",
                             "prompt=",
                             "chroot=",
                             "role=",
                             "command-timeout=",
                             "type=",
                             "other-user=",
                             "user=",
                             "host="},
             .assignments = true},
            {.name = {"doas"}, .shortOptions = "nsa:u:"},
            {.name = {"timeout"},
             .shortOptions = "fpvk:s:",
             .longOptions = {"foreground", "preserve-status", "verbose", "kill-after=", "signal="},
             .operands = 1},
            {.name = {"nice"}, .shortOptions = "n:", .longOptions = {"adjustment="}},
            {.name = {"ionice"}, .shortOptions = "tc:n:", .longOptions = {"ignore", "class=", "classdata="}},
            {.name = {"nohup"}},
            {.name = {"time"},
             .shortOptions = "apqvf:o:",
             .longOptions = {"append", "portability", "quiet", "verbose", "format=", "output="}},
            {.name = {"command"}, .shortOptions = "pvV"},
            {.name = {"exec"}, .shortOptions = "cla:"},
            {.name = {"xargs"},
             .shortOptions = "0oprtxa:d:E:I:L:n:P:s:e::i::l::",
             .longOptions = {"null", "open-tty", "interactive", "no-run-if-empty", "verbose", "exit",
                             "arg-file=", "delimiter=", "max-lines?", "max-args=", "max-procs=", "max-chars=",
                             "process-slot-var=", "eof?", "replace?"}},
            {.name = {"stdbuf"}, .shortOptions = "i:o:e:", .longOptions = {"input=", "output=", "error="}},
            {.name = {"setsid"}, .shortOptions = "cfw", .longOptions = {"ctty", "fork", "wait"}},
            {.name = {"flock"},
             .shortOptions = "sxeunoFw:E:",
             .longOptions = {"shared", "exclusive", "unlock", "nonblock", "nb", "close", "no-fork", "verbose",
                             "timeout=", "wait=", "conflict-exit-code="},
             .operands = 1},
            {.name = {"watch"},
             .shortOptions = "bcCeghptwxrd::n:q:s:",
             .longOptions = {"beep", "color", "no-color", "errexit", "chgexit", "precise", "no-title",
                             "no-wrap", "exec", "no-rerun", "differences?",
                             "interval=", "equexit=", "shotsdir="}},
            {.name = {"npx"}, .shortOptions = "yqw:p:", .longOptions = npmExec},
            {.name = {"npm", "exec"},
             .shortOptions = "yqw:p:",
             .longOptions = npmExec,
             .separatorFixesProgram = true},
            {.name = {"npm", "x"},
             .shortOptions = "yqw:p:",
             .longOptions = npmExec,
             .separatorFixesProgram = true},
            {.name = {"bunx"}, .shortOptions = "p:", .longOptions = bunx},
            {.name = {"bun", "x"}, .shortOptions = "p:", .longOptions = bunx},
            {.name = {"uv", "run"},
             .shortOptions = "qvnmsp:",
             .longOptions = {"all-extras",  "all-groups",    "all-packages",   "active",
                             "exact",       "frozen",        "isolated",       "locked",
                             "module",      "no-cache",      "no-dev",         "dev",
                             "no-editable", "no-env-file",   "no-project",     "no-sync",
                             "offline",     "quiet",         "script",         "verbose",
                             "directory=",  "env-file=",     "extra=",         "group=",
                             "only-group=", "no-group=",     "package=",       "project=",
                             "python=",     "with=",         "with-editable=", "with-requirements=",
                             "index=",      "default-index="}},
            {.name = {"uvx"}, .shortOptions = "qvnp:", .longOptions = uvTool},
            {.name = {"uv", "tool", "run"}, .shortOptions = "qvnp:", .longOptions = uvTool},
            {.name = {"pipx", "run"},
             .shortOptions = "qv",
             .longOptions = {"spec=", "python=", "no-cache", "pypackages", "path", "pip-args=", "quiet",
                             "verbose"}},
            {.name = {"poetry", "run"}},
            {.name = {"pipenv", "run"}},
            {.name = {"pnpm", "exec"},
             .shortOptions = "r",
             .longOptions = {"recursive", "parallel", "report-summary", "resume-from="}},
            {.name = {"pnpm", "dlx"}, .longOptions = {"package=", "allow-build="}},
            {.name = {"yarn", "dlx"}, .shortOptions = "qp:", .longOptions = {"quiet", "package="}},
        };
    }();
    return table;
}

std::string_view lastPathComponent(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// Only the first word may carry a path: "/usr/bin/npm exec" matches the row "npm", "exec", while
// "npm /usr/bin/exec" does not.
bool namedAt(const Wrapper& wrapper, std::span<const std::string> words, std::size_t index) {
    // Must come first: it keeps both the read of words[index] and the range compared below within
    // the words.
    if (index + wrapper.name.size() > words.size()) return false;
    if (lastPathComponent(words[index]) != wrapper.name.front()) return false;
    return std::equal(wrapper.name.begin() + 1, wrapper.name.end(),
                      words.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

// Returns the first row that matches, or null. No row's name is the beginning of another's, so the
// order of the table does not matter; a new row that broke this would have to stand after the
// longer name.
const Wrapper* wrapperAt(std::span<const std::string> words, std::size_t index) {
    const auto found = std::ranges::find_if(
        wrappers(), [&](const Wrapper& wrapper) { return namedAt(wrapper, words, index); });
    return found == wrappers().end() ? nullptr : &*found;
}

std::optional<OptionValue> shortOption(const Wrapper& wrapper, char letter) {
    const std::string_view options = wrapper.shortOptions;
    const std::size_t at = options.find(letter);
    // The colon is a mark in the option string, not a letter, so "-:" must be refused although
    // find() may hit one.
    if (letter == ':' || at == std::string_view::npos) return std::nullopt;
    // In "fpvk:s:", "p" is followed by "v" and is a flag, while "k" is followed by a single colon
    // and so requires a value.
    if (at + 1 >= options.size() || options[at + 1] != ':') return OptionValue::none;
    if (at + 2 < options.size() && options[at + 2] == ':') return OptionValue::attached;
    return OptionValue::required;
}

// Names must match in full. An abbreviation such as "--pres" for "--preserve-status" is unknown,
// and so leaves the command without a known program.
std::optional<OptionValue> longOption(const Wrapper& wrapper, std::string_view name) {
    for (const std::string_view option : wrapper.longOptions) {
        if (option == name) return OptionValue::none;
        if (option.size() != name.size() + 1 || !option.starts_with(name)) continue;
        return option.back() == '=' ? OptionValue::required : OptionValue::attached;
    }
    return std::nullopt;
}

// How many words the option starting at `word` takes, or nothing for an option not known to be
// the wrapper's.
std::optional<std::size_t> optionWords(const Wrapper& wrapper, std::string_view word) {
    if (word.starts_with("--")) {
        const std::size_t equals = word.find('=');
        const bool hasValue = equals != std::string_view::npos;
        // Without an "=", equals is npos and equals - 2 is still far longer than the word, so
        // substr() takes all the rest. With "--user=root", equals is 6 and the name is the 4
        // characters "user".
        const std::optional<OptionValue> value = longOption(wrapper, word.substr(2, equals - 2));
        if (!value || (hasValue && value == OptionValue::none)) return std::nullopt;
        // "--user root" takes two words and "--user=root" one. An attached-only value is not
        // sought in the next word, so "--preserve-env" takes one.
        return value == OptionValue::required && !hasValue ? 2 : 1;
    }
    // Letters may share a word, and the first that takes a value ends the reading, as the rest of
    // the word is its value. For sudo, "-nu" reads the flag "n" and then "u" at the end, and takes
    // two words, while "-uroot" takes one.
    for (std::size_t letter = 1; letter < word.size(); ++letter) {
        const std::optional<OptionValue> value = shortOption(wrapper, word[letter]);
        if (!value) return std::nullopt;
        if (value == OptionValue::attached) return 1;
        if (value == OptionValue::required) return letter + 1 < word.size() ? 1 : 2;
    }
    return 1;
}

// The index of the word the wrapper runs, its name ending just before `start`.
std::optional<std::size_t> programAfter(const Wrapper& wrapper, std::span<const std::string> words,
                                        std::size_t start) {
    std::size_t index = start;
    bool separated = false;
    // For "timeout -k 5 10 make", start is 1, "-k" takes two words and "10" stops the loop at 3;
    // the one operand then moves the index to 4, "make".
    while (index < words.size()) {
        const std::string& word = words[index];
        if (word == "--") {
            ++index;
            separated = true;
            break;
        }
        // A lone "-" ends the options like a plain word. If it then stands in the program's place,
        // it is refused below.
        if (!word.starts_with('-') || word == "-") break;
        const std::optional<std::size_t> taken = optionWords(wrapper, word);
        if (!taken) return std::nullopt;
        // May pass the end when a value is missing, as in "sudo -u"; the range check below then
        // gives nothing.
        index += *taken;
    }
    // "npm exec -- jest" passes, but "npm exec jest -- x" does not: the loop stops at "jest" and
    // never sees the separator.
    if (wrapper.separatorFixesProgram && !separated) return std::nullopt;
    index += wrapper.operands;
    if (wrapper.assignments) {
        while (index < words.size() && words[index].find('=') != std::string::npos) ++index;
    }
    if (index >= words.size()) return std::nullopt;
    const std::string& program = words[index];
    // Such a word is not taken for a program name. It can be reached after "--" or an operand, or
    // as an assignment behind a wrapper that takes none, as in "nice A=1 make".
    if (program.starts_with('-') || program.find('=') != std::string::npos) return std::nullopt;
    return index;
}

}  // namespace

std::optional<std::size_t> ProgramWrapper::programIndex(std::span<const std::string> words) {
    std::size_t index = 0;
    // Each round moves forward by at least the wrapper's name, so the loop ends. "sudo -u www-data
    // env A=1 make test" goes from 0 to 3, "env", and then to 5, "make".
    while (index < words.size()) {
        const Wrapper* wrapper = wrapperAt(words, index);
        if (!wrapper) return index;
        const std::optional<std::size_t> program =
            programAfter(*wrapper, words, index + wrapper->name.size());
        if (!program) return std::nullopt;
        index = *program;
    }
    // Reached only with no words at all, since programAfter returns an index within the words.
    return std::nullopt;
}

}  // namespace glim
