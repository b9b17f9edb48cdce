#include "GlimCore/Risk/RiskClassifier.hpp"

#include "GlimCore/Risk/GlobNames.hpp"
#include "GlimCore/Risk/ResolvedPath.hpp"
#include "GlimCore/Risk/SecretNames.hpp"
#include "GlimCore/Risk/ShellFileUses.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Text/Regex.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace glim {
namespace {

const sys::Log& log() {
    static const sys::Log instance("risk");
    return instance;
}

constexpr std::string_view genericPatternReason = "matches a destructive pattern";
constexpr std::string_view secretsReason = "writes a secrets or credentials file";
constexpr std::string_view versionControlReason = "writes version-control internals";
constexpr std::string_view harnessPathReason = "changes harness settings or hooks";
constexpr std::string_view configuredPathReason = "matches a configured destructive path";
constexpr std::string_view unverifiedTargetReason = "cannot verify the file target";
constexpr std::string_view unverifiedRootReason = "cannot verify the repository root";
constexpr std::string_view outsideRepositoryReason = "writes outside the repository";
constexpr std::string_view secretsReadReason = "reads a secrets or credentials file";
constexpr std::string_view outsideReadReason = "reads outside the repository";

constexpr sys::RegexOptions patternOptions{.caseInsensitive = true};

// The shell joins a line ending in a backslash to the next, so "git push origin \<newline>
// --force" is one command; searching the joined text keeps it one for the patterns too. Every
// such pair is removed, even where quoting would keep it literal: joining too much can only
// find more.
std::optional<std::string> joinedContinuationLines(std::string_view command) {
    if (command.find("\\\n") == std::string_view::npos) return std::nullopt;
    std::string joined;
    joined.reserve(command.size());
    for (std::size_t index = 0; index < command.size(); ++index) {
        if (command[index] == '\\' && index + 1 < command.size() && command[index + 1] == '\n') {
            ++index;
            continue;
        }
        joined.push_back(command[index]);
    }
    return joined;
}

// Every pattern text is compiled once per process, whether built in, configured or a harness's
// protected path, and one that does not compile is reported once.
class PatternCache {
public:
    static PatternCache& shared() {
        static PatternCache cache;
        return cache;
    }

    // Absent when the text does not compile.
    std::optional<sys::Regex> compiled(const std::string& text) {
        {
            const std::lock_guard lock(mutex_);
            if (const auto found = entries_.find(text); found != entries_.end()) return found->second;
        }

        std::optional<sys::Regex> regex;
        std::string failure;
        try {
            regex = sys::Regex::compile(text, patternOptions);
        } catch (const sys::RegexSyntaxError& error) {
            failure = error.reason();
        }

        {
            const std::lock_guard lock(mutex_);
            // Texts come from configuration and adapters, so the set stays small; the bound only
            // keeps a misbehaving caller from growing it without end.
            if (entries_.size() < capacity) {
                const auto [entry, inserted] = entries_.emplace(text, regex);
                // Another thread compiled it first and has reported it.
                if (!inserted) return entry->second;
            }
        }
        if (!regex) {
            log().warning(
                "The risk pattern {} is not a valid regular expression ({}), so it matches nothing.", text,
                failure);
        }
        return regex;
    }

private:
    static constexpr std::size_t capacity = 1024;

    std::mutex mutex_;
    std::map<std::string, std::optional<sys::Regex>, std::less<>> entries_;
};

sys::Regex fixedExpression(std::string_view text) {
    return sys::Regex::compile(text, patternOptions);
}

const sys::Regex& versionControlExpression() {
    static const sys::Regex expression = fixedExpression(R"((^|/)\.(git|hg|svn)(/|$))");
    return expression;
}

// A time-out counts as a match: an expression that cannot decide does not vouch for the path.
bool pathMatches(const sys::Regex& expression, const std::string& path) {
    switch (expression.search(path).outcome) {
        case sys::RegexOutcome::matched:
            return true;
        case sys::RegexOutcome::noMatch:
            return false;
        case sys::RegexOutcome::timedOut:
            log().warning("The path pattern {} ran out of time on a {}-byte path; counting it as a match.",
                          expression.pattern(), path.size());
            return true;
    }
    return true;
}

// The secrets table as one expression for reads and one for writes, so that a path costs one
// search whichever entry it meets; each also without the case folding, for an ASCII path
// lowercased first, which matches alike at a fraction of the cost.
struct SecretsExpressions {
    struct Pair {
        sys::Regex folding;
        sys::Regex exact;
    };
    Pair reads;
    Pair writes;
};

const SecretsExpressions& secretsExpressions() {
    static const SecretsExpressions expressions = [] {
        std::string reads;
        std::string writes;
        for (const SecretName& name : secretNames()) {
            const std::string alternative = "(" + std::string(name.expression) + ")";
            if (name.readsCount) reads += (reads.empty() ? "" : "|") + alternative;
            writes += (writes.empty() ? "" : "|") + alternative;
        }
        const auto pair = [](const std::string& text) {
            return SecretsExpressions::Pair{fixedExpression(text), sys::Regex::compile(text, {})};
        };
        return SecretsExpressions{pair(reads), pair(writes)};
    }();
    return expressions;
}

bool secretsMatch(const SecretsExpressions::Pair& expressions, const std::string& path) {
    if (std::ranges::any_of(path, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return pathMatches(expressions.folding, path);
    std::string lowered = path;
    std::ranges::transform(lowered, lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return pathMatches(expressions.exact, lowered);
}

const std::vector<std::string_view>& secretExamples() {
    static const std::vector<std::string_view> examples = [] {
        std::vector<std::string_view> all;
        for (const SecretName& name : secretNames())
            all.insert(all.end(), name.examples.begin(), name.examples.end());
        return all;
    }();
    return examples;
}

// A glob (a search's file filter, a shell word) names a secrets file when a path it may pick does.
bool namesSecrets(const std::string& path, bool reads) {
    const SecretsExpressions::Pair& expressions =
        reads ? secretsExpressions().reads : secretsExpressions().writes;
    const auto secret = [&expressions](const std::string& candidate) {
        return secretsMatch(expressions, candidate);
    };
    if (path.find_first_of("*?[{") == std::string::npos) return secret(path);
    return std::ranges::any_of(globNames(path, secretExamples()), secret);
}

bool anyMatches(const std::vector<std::string>& candidates,
                const std::vector<std::optional<sys::Regex>>& expressions) {
    for (const std::string& candidate : candidates) {
        for (const std::optional<sys::Regex>& expression : expressions) {
            if (expression && pathMatches(*expression, candidate)) return true;
        }
    }
    return false;
}

std::vector<std::optional<sys::Regex>> compiledAll(const std::vector<std::string>& texts) {
    std::vector<std::optional<sys::Regex>> compiled;
    compiled.reserve(texts.size());
    for (const std::string& text : texts) compiled.push_back(PatternCache::shared().compiled(text));
    return compiled;
}

std::optional<std::string> localPath(const sys::Url& url) {
    return sys::pathFromFileURL(url.text());
}

// Relative paths of a request are taken from the given working directory, else the request's own.
std::optional<sys::Url> baseDirectory(const ApprovalRequest& request,
                                      const std::optional<sys::Url>& workingDirectory) {
    if (workingDirectory || !request.whereToGo) return workingDirectory;
    return request.whereToGo->workingDirectory;
}

// The first finding that takes one-tap approval away: any of a write's; of a read's only a
// secrets file, whose values the read hands to the model.
const RiskClassifier::Finding* firstWithholdingOneTap(const std::vector<RiskClassifier::Finding>& findings,
                                                      bool reads) {
    const auto found = std::ranges::find_if(findings, [reads](const RiskClassifier::Finding& finding) {
        return !reads || finding.reason == secretsReadReason;
    });
    return found == findings.end() ? nullptr : &*found;
}

}  // namespace

struct RiskClassifier::Patterns {
    struct Destructive {
        std::optional<sys::Regex> regex;
        std::string_view reason;
    };

    std::vector<std::string> destructiveTexts;
    std::vector<std::string> pathTexts;
    std::vector<Destructive> destructive;
    std::vector<std::optional<sys::Regex>> paths;

    static std::shared_ptr<const Patterns> make(std::vector<std::string> destructiveTexts,
                                                std::vector<std::string> pathTexts) {
        auto patterns = std::make_shared<Patterns>();
        patterns->destructive.reserve(destructiveTexts.size());
        for (const std::string& text : destructiveTexts) {
            const auto reason = patternReasons().find(text);
            patterns->destructive.push_back(Destructive{
                .regex = PatternCache::shared().compiled(text),
                .reason = reason == patternReasons().end() ? genericPatternReason
                                                           : std::string_view(reason->second),
            });
        }
        patterns->paths = compiledAll(pathTexts);
        patterns->destructiveTexts = std::move(destructiveTexts);
        patterns->pathTexts = std::move(pathTexts);
        return patterns;
    }
};

namespace {

struct BuiltInPattern {
    std::string pattern;
    std::string_view reason;
};

// The options a tool takes before its subcommand, each with or without a separate value, so
// that "git -C dir push", "git -c user.name='A B' push", "kubectl -n prod delete" and
// "terraform -chdir=infra destroy" reach their subcommand. A word may hold quoted stretches.
// A value never starts with "-", so every word is either an option or not and the search stays
// linear in the number of words.
constexpr std::string_view leadingOptions =
    R"((\s+-("[^"]*"|'[^']*'|[^\s"'])+(\s+([^\s"'-]|"[^"]*"|'[^']*')("[^"]*"|'[^']*'|[^\s"'])*)?)*)";

// `tool`, its leading options, then what must follow them.
std::string afterOptions(std::string_view tool, std::string_view rest) {
    return std::string(R"(\b)") + std::string(tool) + std::string(leadingOptions) + R"(\s+)" +
           std::string(rest);
}

// A word of a simple command other than "--staged", spelt out letter by letter: the patterns keep
// to what both engines read alike, and that leaves out look-ahead.
constexpr std::string_view wordOtherThanStaged =
    R"(([^\s;&|-][^\s;&|]*|-([^\s;&|-][^\s;&|]*)?|--(|[^\s;&|s][^\s;&|]*|s(|[^\s;&|t][^\s;&|]*|)"
    R"(t(|[^\s;&|a][^\s;&|]*|a(|[^\s;&|g][^\s;&|]*|g(|[^\s;&|e][^\s;&|]*|e(|[^\s;&|d][^\s;&|]*|)"
    R"(d[^\s;&|]+))))))))";

// "git restore" without "--staged" restores the working tree. The search ignores case, so the
// short "-S" cannot be told from "-s" (the source) and only the long form counts as staged alone.
std::string restoreWithoutStaged() {
    return afterOptions(
        "git", std::string(R"(restore(\s+)") + std::string(wordOtherThanStaged) + R"()*\s*([;&|\n]|$))");
}

// The order decides which reason is shown when several patterns match.
const std::vector<BuiltInPattern>& builtInPatterns() {
    static const std::vector<BuiltInPattern> patterns = {
        // GNU rm also reads options after its operands, up to the end of the simple command.
        {R"(\brm\s+([^;&|\n]*?\s)??(-\w*[rf]|--[rf]))", "deletes files"},
        {R"(\brmdir\b)", "removes directories"},
        {R"(\bfind\s.*\s-(delete\b|(exec|execdir|ok|okdir)\s+(\S*/)?rm\b))", "deletes files"},
        // A "+" refspec forces its one update; --mirror force-updates every ref.
        {afterOptions("git", R"(push\b.*(--force|--mirror\b|-f\b|\s-\w*f|\s\+\S+))"),
         "force-pushes, rewriting remote history"},
        // A refspec with no source, ":main", deletes the branch it names.
        {afterOptions("git", R"(push\b[^;&|\n]*\s(--delete\b|--prune\b|-\w*d|:\S+))"),
         "deletes a remote branch"},
        {afterOptions("git", R"(reset\b.*--hard)"), "discards uncommitted work"},
        {afterOptions("git", R"(clean\b.*-\w*[fdx])"), "deletes untracked files"},
        {afterOptions("git", R"(branch\b.*(-D\b|--delete\b))"), "deletes a branch, merged or not"},
        // Paths after "--", or a word starting with "." (no branch name can), are overwritten
        // from the index or a commit; --force throws local changes away on a switch.
        {afterOptions("git", R"(checkout\b[^;&|\n]*\s(--(\s|$)|\.|-\w*f|--force\b))"),
         "discards uncommitted work"},
        {afterOptions("git", R"(switch\b[^;&|\n]*\s(-\w*f|--force(\s|$)|--discard-changes\b))"),
         "discards uncommitted work"},
        {afterOptions("git", R"(restore\b[^;&|\n]*\s(--worktree\b|-\w*w))"), "discards uncommitted work"},
        {restoreWithoutStaged(), "discards uncommitted work"},
        {afterOptions("git", R"(stash\s+(drop|clear)\b)"), "deletes stashed changes"},
        // A size of zero in any unit, or one reduced by "-". A plain size such as 10M mostly
        // makes a file of that size, so it is left alone.
        {R"(\btruncate\b[^;&|\n]*\s(-\w*s\s*|--size(=|\s+))(0+[a-z]*\b|-))", "empties or shortens files"},
        // Only with an operand: "echo shred" names no file.
        {R"(\bshred\s+(-\S+\s+)*[^\s;&|)-])", "overwrites files beyond recovery"},
        {R"(\bdd\b.*\bof=)", "writes raw bytes to a device or file"},
        {R"(\bmkfs\b)", "formats a filesystem"},
        {R"(\bchmod\s+(-\S+\s+)*777\b)", "makes files world-writable"},
        {R"(\bdrop\s+(table|database)\b)", "drops a database object"},
        {R"(\btruncate\s+table\b)", "empties a table"},
        {R"(\bdelete\s+from\b)", "deletes rows"},
        {afterOptions("kubectl", R"(delete\b)"), "deletes cluster resources"},
        {afterOptions("terraform", R"((destroy|apply)\b)"), "changes real infrastructure"},
        {R"(\baws\s+.*\bdelete-)", "deletes cloud resources"},
        {afterOptions("npm", R"(publish\b)"), "publishes a package"},
        {R"(\bshutdown\b)", "shuts the machine down"},
        {R"(\bkillall\b)", "kills processes by name"},
        {R"(>\s*/dev/(sd|disk))", "writes to a raw disk"},
    };
    return patterns;
}

}  // namespace

const std::vector<std::string>& RiskClassifier::defaultDestructivePatterns() {
    static const std::vector<std::string> patterns = [] {
        std::vector<std::string> texts;
        for (const BuiltInPattern& builtIn : builtInPatterns()) texts.push_back(builtIn.pattern);
        return texts;
    }();
    return patterns;
}

const std::map<std::string, std::string, std::less<>>& RiskClassifier::patternReasons() {
    static const std::map<std::string, std::string, std::less<>> reasons = [] {
        std::map<std::string, std::string, std::less<>> table;
        for (const BuiltInPattern& builtIn : builtInPatterns())
            table.emplace(builtIn.pattern, builtIn.reason);
        return table;
    }();
    return reasons;
}

RiskClassifier::RiskClassifier() {
    static const std::shared_ptr<const Patterns> builtIn = Patterns::make(defaultDestructivePatterns(), {});
    patterns_ = builtIn;
}

RiskClassifier::RiskClassifier(std::vector<std::string> destructivePatterns,
                               std::vector<std::string> extraDestructivePaths)
    : patterns_(Patterns::make(std::move(destructivePatterns), std::move(extraDestructivePaths))) {}

const std::vector<std::string>& RiskClassifier::destructivePatterns() const {
    return patterns_->destructiveTexts;
}

const std::vector<std::string>& RiskClassifier::extraDestructivePaths() const {
    return patterns_->pathTexts;
}

bool RiskClassifier::operator==(const RiskClassifier& other) const {
    return patterns_ == other.patterns_ ||
           (patterns_->destructiveTexts == other.patterns_->destructiveTexts &&
            patterns_->pathTexts == other.patterns_->pathTexts);
}

std::optional<RiskClassifier::Finding> RiskClassifier::commandFinding(std::string_view command) const {
    return commandFinding(command, std::nullopt, true);
}

std::optional<RiskClassifier::Finding> RiskClassifier::commandFinding(
    std::string_view command, const std::optional<sys::Url>& workingDirectory, bool judgesWords) const {
    const std::optional<std::string> joined = joinedContinuationLines(command);
    const std::string_view searched = joined ? std::string_view(*joined) : command;
    for (const Patterns::Destructive& pattern : patterns_->destructive) {
        if (!pattern.regex) continue;
        sys::RegexResult result = pattern.regex->search(searched);
        switch (result.outcome) {
            case sys::RegexOutcome::matched:
                return Finding{.matched = std::move(result.match->whole.text),
                               .reason = std::string(pattern.reason)};
            case sys::RegexOutcome::timedOut:
                // Undecided is not safe: the whole command stands as what matched.
                log().warning(
                    "The destructive pattern {} ran out of time on a {}-byte command; counting it as a "
                    "match.",
                    pattern.regex->pattern(), command.size());
                return Finding{.matched = std::string(command), .reason = std::string(pattern.reason)};
            case sys::RegexOutcome::noMatch:
                break;
        }
    }
    // A word that names a secrets file hands its values to the model, as a read does; one that
    // sends output into it, or changes or removes it, is a write of it.
    if (!judgesWords) return std::nullopt;
    for (const ShellFileUse& use : shellFileUses(searched)) {
        std::optional<Finding> found = fileFindings(use.path, workingDirectory, std::nullopt, {},
                                                    use.writes ? Access::writes : Access::reads);
        if (found && (found->reason == secretsReadReason || found->reason == secretsReason)) return found;
    }
    return std::nullopt;
}

bool RiskClassifier::isDestructive(std::string_view command) const {
    return commandFinding(command).has_value();
}

std::optional<RiskClassifier::Finding> RiskClassifier::fileFindings(
    std::string_view filePath, const std::optional<sys::Url>& workingDirectory,
    const std::optional<sys::Url>& repositoryRoot, const std::vector<std::string>& protectedPatterns,
    Access access) const {
    const bool reads = access == Access::reads;
    const auto finding = [&](std::string_view reason, bool hidesValues) {
        return Finding{.matched = std::string(filePath),
                       .reason = std::string(reason),
                       .filePath = std::string(filePath),
                       .hidesValues = hidesValues};
    };
    const auto nameChecks = [&](const std::vector<std::string>& candidates) -> std::optional<Finding> {
        for (const std::string& candidate : candidates) {
            if (namesSecrets(candidate, reads))
                return finding(reads ? secretsReadReason : secretsReason, true);
        }
        if (reads) return std::nullopt;
        for (const std::string& candidate : candidates) {
            if (pathMatches(versionControlExpression(), candidate))
                return finding(versionControlReason, false);
        }
        if (anyMatches(candidates, compiledAll(protectedPatterns))) return finding(harnessPathReason, false);
        if (anyMatches(candidates, patterns_->paths)) return finding(configuredPathReason, false);
        return std::nullopt;
    };

    const std::string expanded = sys::expandTilde(filePath);
    const bool absolute = expanded.starts_with('/');
    const std::optional<sys::Url>& base = workingDirectory ? workingDirectory : repositoryRoot;
    if (!absolute && !base) return nameChecks({std::string(filePath)});

    std::optional<std::string> pathText;
    if (absolute) {
        pathText = expanded;
    } else if (const std::optional<std::string> basePath = localPath(*base)) {
        pathText = *basePath + "/" + expanded;
    }
    if (!pathText) {
        // The base names no local directory, so nothing says where the path leads.
        if (std::optional<Finding> named = nameChecks({std::string(filePath)})) return named;
        return finding(unverifiedTargetReason, true);
    }

    const std::string target = sys::standardizePath(*pathText);
    const std::optional<ResolvedPath> resolved = resolvePath(*pathText);
    std::vector<std::string> candidates{target};
    if (resolved) {
        candidates.push_back(resolved->path);
        candidates.insert(candidates.end(), resolved->linksMet.begin(), resolved->linksMet.end());
    }
    if (std::optional<Finding> named = nameChecks(candidates)) return named;
    if (!resolved) return finding(unverifiedTargetReason, true);
    if (!repositoryRoot) return std::nullopt;

    const std::optional<std::string> rootPath = localPath(*repositoryRoot);
    const std::optional<ResolvedPath> resolvedRoot = rootPath ? resolvePath(*rootPath) : std::nullopt;
    if (!resolvedRoot) return finding(unverifiedRootReason, false);
    if (!sys::isPathInside(target, sys::standardizePath(*rootPath)) ||
        !sys::isPathInside(resolved->path, resolvedRoot->path))
        return finding(reads ? outsideReadReason : outsideRepositoryReason, false);
    return std::nullopt;
}

std::optional<RiskClassifier::Finding> RiskClassifier::requestCommandFinding(
    const ApprovalRequest& request, const std::optional<sys::Url>& workingDirectory) const {
    const std::optional<sys::Url> base = baseDirectory(request, workingDirectory);
    // Another tool's operation is its name and argument text (a search's query, an address), whose
    // words open nothing; its own paths are judged as files.
    const bool judgesWords = request.shellCommand || !request.toolName;
    if (request.classifiedOperation) {
        if (std::optional<Finding> finding = commandFinding(*request.classifiedOperation, base, judgesWords))
            return finding;
    }
    return commandFinding(request.operation, base, judgesWords);
}

std::optional<std::vector<RiskClassifier::Finding>> RiskClassifier::requestFileFindings(
    const ApprovalRequest& request, const std::optional<AdapterCapabilities>& capabilities,
    const std::optional<sys::Url>& workingDirectory, const std::optional<sys::Url>& repositoryRoot) const {
    const bool checked =
        (capabilities && capabilities->reportsFilePaths) || request.filePathsVerified == true;
    if (!checked) return std::nullopt;

    const std::optional<sys::Url> base = baseDirectory(request, workingDirectory);
    static const std::vector<std::string> noPatterns;
    const std::vector<std::string>& protectedPatterns =
        capabilities && capabilities->protectedFilePathPatterns ? *capabilities->protectedFilePathPatterns
                                                                : noPatterns;

    const Access access =
        capabilities && capabilities->onlyReads(request.toolName) ? Access::reads : Access::writes;
    std::vector<Finding> findings;
    for (const std::string& path : request.filePaths) {
        if (std::optional<Finding> finding =
                fileFindings(path, base, repositoryRoot, protectedPatterns, access))
            findings.push_back(std::move(*finding));
    }
    return findings;
}

RiskClassifier::Assessment RiskClassifier::assess(const ApprovalRequest& request,
                                                  const std::optional<AdapterCapabilities>& capabilities,
                                                  const std::optional<sys::Url>& workingDirectory,
                                                  const std::optional<sys::Url>& repositoryRoot) const {
    Assessment assessment{.fileFindings =
                              requestFileFindings(request, capabilities, workingDirectory, repositoryRoot)};
    const bool found = assessment.fileFindings && !assessment.fileFindings->empty();
    const bool reads = capabilities && capabilities->onlyReads(request.toolName);
    const Finding* withholding =
        assessment.fileFindings ? firstWithholdingOneTap(*assessment.fileFindings, reads) : nullptr;
    if (std::optional<Finding> command = requestCommandFinding(request, workingDirectory)) {
        assessment.finding = std::move(command);
    } else if (withholding) {
        assessment.finding = *withholding;
    } else if (request.oneTapWithheld) {
        assessment.finding = Finding{.matched = request.operation, .reason = *request.oneTapWithheld};
    } else if (found) {
        assessment.finding = assessment.fileFindings->front();
        assessment.risk = OperationRisk::unclassified;
        return assessment;
    } else {
        assessment.risk = assessment.fileFindings ? OperationRisk::low : OperationRisk::unclassified;
        return assessment;
    }
    assessment.risk = OperationRisk::destructive;
    return assessment;
}

OperationRisk RiskClassifier::risk(const ApprovalRequest& request,
                                   const std::optional<AdapterCapabilities>& capabilities,
                                   const std::optional<sys::Url>& workingDirectory,
                                   const std::optional<sys::Url>& repositoryRoot) const {
    if (request.oneTapWithheld || requestCommandFinding(request, workingDirectory))
        return OperationRisk::destructive;
    const std::optional<std::vector<Finding>> files =
        requestFileFindings(request, capabilities, workingDirectory, repositoryRoot);
    if (!files) return OperationRisk::unclassified;
    if (files->empty()) return OperationRisk::low;
    const bool reads = capabilities && capabilities->onlyReads(request.toolName);
    return firstWithholdingOneTap(*files, reads) ? OperationRisk::destructive : OperationRisk::unclassified;
}

}  // namespace glim
