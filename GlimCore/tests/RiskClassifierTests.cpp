#include "GlimCore/Risk/RiskClassifier.hpp"

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimTesting/DiscardWorkCommands.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace glim {
namespace {

using Finding = RiskClassifier::Finding;

std::vector<std::string> withDefaults(const std::vector<std::string>& extra) {
    std::vector<std::string> patterns = RiskClassifier::defaultDestructivePatterns();
    patterns.insert(patterns.end(), extra.begin(), extra.end());
    return patterns;
}

// Collects the lines of the "risk" log while alive.
class RiskLogCapture {
public:
    RiskLogCapture() {
        sys::Log::setSink([this](const sys::LogLine& line) {
            if (line.category != "risk") return;
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~RiskLogCapture() { sys::Log::setSink(nullptr); }

    std::vector<sys::LogLine> warningsMentioning(std::string_view text) {
        const std::lock_guard lock(mutex_);
        std::vector<sys::LogLine> found;
        for (const sys::LogLine& line : lines_) {
            if (line.level == sys::LogLevel::warning && line.message.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

private:
    std::mutex mutex_;
    std::vector<sys::LogLine> lines_;
};

TEST(OperationRisk, JsonIsTheRawValueAndNothingElseDecodes) {
    for (OperationRisk risk : allOperationRisks) {
        const nlohmann::ordered_json written = toJson(risk);
        EXPECT_EQ(written, std::string(toString(risk)));
        EXPECT_EQ(json::decode<OperationRisk>(nlohmann::json(written)), risk);
    }
    EXPECT_EQ(toString(OperationRisk::unclassified), "unclassified");
    try {
        json::decode<OperationRisk>(nlohmann::json("high"));
        FAIL() << "decoded an unknown risk";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.message(), "Cannot initialize OperationRisk from invalid String value high");
    }
    EXPECT_THROW(json::decode<OperationRisk>(nlohmann::json(1)), DecodingError);
    EXPECT_THROW(json::decode<OperationRisk>(nlohmann::json("Low")), DecodingError);
}

TEST(RiskClassifier, EveryBuiltInPatternFindsItsCommandWithItsReason) {
    struct Case {
        const char* command;
        const char* matched;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"rm -rf build", "rm -rf", "deletes files"},
        {"RM -RF build", "RM -RF", "deletes files"},
        {"rm -v -f a.txt", "rm -v -f", "deletes files"},
        {"rmdir old", "rmdir", "removes directories"},
        {"git push --force-with-lease", "git push --force", "force-pushes, rewriting remote history"},
        {"git push origin main -f", "git push origin main -f", "force-pushes, rewriting remote history"},
        {"git reset HEAD~1 --hard", "git reset HEAD~1 --hard", "discards uncommitted work"},
        {"git clean -fdx", "git clean -fdx", "deletes untracked files"},
        {"git branch -D topic", "git branch -D", "deletes a branch, merged or not"},
        {"dd if=/dev/zero of=disk.img", "dd if=/dev/zero of=", "writes raw bytes to a device or file"},
        {"mkfs.ext4 /dev/sdb1", "mkfs", "formats a filesystem"},
        {"chmod -R 777 public", "chmod -R 777", "makes files world-writable"},
        {"psql -c 'DROP TABLE users'", "DROP TABLE", "drops a database object"},
        {"drop database app", "drop database", "drops a database object"},
        {"TRUNCATE TABLE logs", "TRUNCATE TABLE", "empties a table"},
        {"DELETE FROM users WHERE 1", "DELETE FROM", "deletes rows"},
        {"sqlite3 app.db 'delete from users'", "delete from", "deletes rows"},
        {"kubectl delete pod web", "kubectl delete", "deletes cluster resources"},
        {"terraform apply -auto-approve", "terraform apply", "changes real infrastructure"},
        {"aws s3api delete-bucket --bucket x", "aws s3api delete-", "deletes cloud resources"},
        {"npm publish --access public", "npm publish", "publishes a package"},
        {"sudo shutdown -h now", "shutdown", "shuts the machine down"},
        {"killall node", "killall", "kills processes by name"},
        {"cat image > /dev/sda", "> /dev/sd", "writes to a raw disk"},
    };
    const RiskClassifier classifier;
    for (const Case& c : cases) {
        const std::optional<Finding> finding = classifier.commandFinding(c.command);
        ASSERT_TRUE(finding) << c.command;
        EXPECT_EQ(*finding, (Finding{.matched = c.matched, .reason = c.reason})) << c.command;
        EXPECT_TRUE(classifier.isDestructive(c.command)) << c.command;
    }
}

// The shapes agents write: options before the subcommand, long options, options after the
// operands, refspecs that force or delete, and deletions through find.
TEST(RiskClassifier, DestructiveCommandsAreFoundInTheShapesAgentsWrite) {
    struct Case {
        const char* command;
        const char* reason;
    };
    const char* const deletesFiles = "deletes files";
    const char* const forcePush = "force-pushes, rewriting remote history";
    const char* const deletesRemoteBranch = "deletes a remote branch";
    const char* const resetsHard = "discards uncommitted work";
    const char* const cleans = "deletes untracked files";
    const char* const deletesBranch = "deletes a branch, merged or not";
    const char* const infrastructure = "changes real infrastructure";
    const std::vector<Case> cases = {
        {"git -C dir push --force", forcePush},
        {"git -C \"my dir\" push --force", forcePush},
        {"git -c k=v push -f", forcePush},
        {"git -c user.name='A B' push -f", forcePush},
        {"git --git-dir=.git --work-tree . push --force-with-lease", forcePush},
        {"git push -fu origin main", forcePush},
        {"git push origin +main", forcePush},
        {"git push origin +HEAD:refs/heads/main", forcePush},
        {"git push --mirror", forcePush},
        {"git push --mirror backup", forcePush},
        {"git push origin :main", deletesRemoteBranch},
        {"git push --delete origin x", deletesRemoteBranch},
        {"git push origin -d x", deletesRemoteBranch},
        {"git push --prune origin refs/heads/*:refs/heads/*", deletesRemoteBranch},
        {"git -C sub push origin :refs/tags/v1", deletesRemoteBranch},
        {"git --no-pager reset --hard", resetsHard},
        {"git -C . reset --hard origin/main", resetsHard},
        {"git -C . clean -fdx", cleans},
        {"git --no-pager clean --force -d", cleans},
        {"git -C . branch -D x", deletesBranch},
        {"git branch --delete --force x", deletesBranch},
        {"git -C repo branch --delete x", deletesBranch},
        {"kubectl -n prod delete pod web", "deletes cluster resources"},
        {"kubectl --namespace=prod --context live delete deployment api", "deletes cluster resources"},
        {"terraform -chdir=infra destroy", infrastructure},
        {"terraform -chdir=infra apply -auto-approve", infrastructure},
        {"npm --registry=x publish", "publishes a package"},
        {"npm --registry https://registry.example publish --access public", "publishes a package"},
        {"rm --recursive --force dir", deletesFiles},
        {"rm --force notes.txt", deletesFiles},
        {"rm build.log -rf dir", deletesFiles},
        {"rm a.txt b.txt --recursive", deletesFiles},
        {"/bin/rm -Rf dir", deletesFiles},
        {"find . -delete", deletesFiles},
        {"find . -name '*.o' -delete", deletesFiles},
        {"find build -type f -exec rm {} +", deletesFiles},
        {"find . -name '*.tmp' -exec /bin/rm {} \\;", deletesFiles},
        {"find . -execdir rm -- {} \\;", deletesFiles},
        {"chmod --recursive 777 public", "makes files world-writable"},
    };
    const RiskClassifier classifier;
    for (const Case& c : cases) {
        const std::optional<Finding> finding = classifier.commandFinding(c.command);
        ASSERT_TRUE(finding) << c.command;
        EXPECT_EQ(finding->reason, c.reason) << c.command;
        EXPECT_NE(std::string_view(c.command).find(finding->matched), std::string_view::npos) << c.command;
    }
}

TEST(RiskClassifier, HarmlessLookAlikesOfTheWidenedShapesMatchNothing) {
    const RiskClassifier classifier;
    for (const char* command : {
             "git -C dir status",
             "git -C dir log --oneline",
             "git -c color.ui=always status",
             "git --no-pager log --stat",
             "git -C \"my dir\" diff",
             "git push origin feature",
             "git push -u origin feature",
             "git push --set-upstream origin fix-deps",
             "git push --follow-tags origin main",
             "git push --dry-run origin main",
             "git push origin HEAD:main",
             "git push git@example.com:team/app.git main",
             "git push origin feature/-fix",
             "git branch -a",
             "git branch --list",
             "git clean -n",
             "git reset --soft HEAD~1",
             "kubectl -n prod get pods",
             "kubectl --namespace prod describe pod web",
             "terraform -chdir=infra plan",
             "terraform -chdir=infra plan -destroy",
             "npm --registry=x install",
             "find . -name '*.o' -print",
             "find . -type f -newer stamp",
             "find . -exec grep -l main {} +",
             "find . -name x -printf %p",
             "rm my-rf-file",
             "rm -i notes.txt",
             "rm notes.txt && ls -f",
             "rm notes.txt; echo --force",
         }) {
        EXPECT_EQ(classifier.commandFinding(command), std::nullopt) << command;
    }
}

TEST(RiskClassifier, CommandsThatDiscardWorkAreDestructiveAndTheirLookAlikesAreNot) {
    const RiskClassifier classifier;
    for (const testing::DiscardWorkCommand& c : testing::discardWorkCommands()) {
        const std::optional<Finding> finding = classifier.commandFinding(c.command);
        EXPECT_EQ(finding ? std::optional(finding->reason) : std::nullopt, c.reason) << c.command;
        if (finding) {
            EXPECT_NE(c.command.find(finding->matched), std::string::npos) << c.command;
        }
    }
}

// The pi extension embeds the same list as JavaScript expressions, so a pattern may use only
// what both engines read alike: no group construct "(?", no possessive quantifier and no
// \A, \z or \Z.
TEST(RiskClassifier, BuiltInPatternsStayInTheSyntaxJavaScriptReadsAlike) {
    for (const std::string& pattern : RiskClassifier::defaultDestructivePatterns()) {
        bool inClass = false;
        for (std::size_t index = 0; index < pattern.size(); ++index) {
            const char character = pattern[index];
            const char next = index + 1 < pattern.size() ? pattern[index + 1] : '\0';
            if (character == '\\') {
                EXPECT_EQ(std::string_view("AzZ").find(next), std::string_view::npos) << pattern;
                ++index;
            } else if (inClass) {
                inClass = character != ']';
            } else if (character == '[') {
                inClass = true;
            } else {
                EXPECT_FALSE(character == '(' && next == '?') << pattern;
                EXPECT_FALSE(std::string_view("*+?}").find(character) != std::string_view::npos &&
                             next == '+')
                    << pattern;
            }
        }
        EXPECT_FALSE(inClass) << pattern;
    }
}

TEST(RiskClassifier, HarmlessCommandsMatchNothing) {
    const RiskClassifier classifier;
    for (const char* command : {"rm file.txt", "ls -la", "git status", "npm test", "git push origin main",
                                "git branch -a", "chmod 755 run.sh", "truncate -s 10M disk.img",
                                "firmware --help", "echo format", "", "\xff\xfe rm"}) {
        EXPECT_EQ(classifier.commandFinding(command), std::nullopt) << command;
        EXPECT_FALSE(classifier.isDestructive(command)) << command;
    }
}

TEST(RiskClassifier, ACommandContinuedOverLinesIsSearchedAsOneLine) {
    const RiskClassifier classifier;
    EXPECT_EQ(classifier.commandFinding("git push origin \\\n  --force"),
              (Finding{.matched = "git push origin   --force",
                       .reason = "force-pushes, rewriting remote history"}));
    EXPECT_EQ(classifier.commandFinding("cd app && git reset \\\n --hard")->matched, "git reset  --hard");
    // A plain line break ends the command.
    EXPECT_EQ(classifier.commandFinding("git push origin main\necho --force"), std::nullopt);
    EXPECT_EQ(classifier.commandFinding("ls \\\n -la"), std::nullopt);
}

TEST(RiskClassifier, BuiltInTablesHoldTwentyEightPatternsEachWithAReason) {
    const std::vector<std::string>& patterns = RiskClassifier::defaultDestructivePatterns();
    ASSERT_EQ(patterns.size(), 28u);
    EXPECT_EQ(patterns.front(), R"(\brm\s+([^;&|\n]*?\s)??(-\w*[rf]|--[rf]))");
    EXPECT_EQ(patterns.back(), R"(>\s*/dev/(sd|disk))");
    EXPECT_EQ(RiskClassifier::patternReasons().size(), 28u);
    for (const std::string& pattern : patterns) {
        EXPECT_TRUE(RiskClassifier::patternReasons().contains(pattern));
        // One that does not compile would match nothing, quietly.
        EXPECT_NO_THROW(sys::Regex::compile(pattern, {.caseInsensitive = true})) << pattern;
    }
    EXPECT_EQ(&RiskClassifier::defaultDestructivePatterns(), &patterns);
    EXPECT_EQ(RiskClassifier().destructivePatterns(), patterns);
    EXPECT_TRUE(RiskClassifier().extraDestructivePaths().empty());
}

TEST(RiskClassifier, ConfiguredPatternsComeAfterTheBuiltInOnes) {
    const RiskClassifier classifier(withDefaults({R"(\bmake\s+deploy\b)"}), {});
    EXPECT_EQ(classifier.commandFinding("make deploy"),
              (Finding{.matched = "make deploy", .reason = "matches a destructive pattern"}));
    EXPECT_EQ(classifier.commandFinding("make deploy && rm -rf dist")->reason, "deletes files");
    EXPECT_EQ(classifier.commandFinding("make build"), std::nullopt);

    // A configured text equal to a built-in one keeps the built-in reason.
    const RiskClassifier same({R"(\bmkfs\b)"}, {});
    EXPECT_EQ(same.commandFinding("mkfs /dev/x")->reason, "formats a filesystem");
    EXPECT_EQ(same.commandFinding("rm -rf /"), std::nullopt);
}

TEST(RiskClassifier, AnInvalidPatternMatchesNothingAndIsReportedOnce) {
    RiskLogCapture capture;
    const std::string invalid = "(unclosed-group-of-a-test";
    const RiskClassifier first(withDefaults({invalid, "deploy"}), {invalid});
    const RiskClassifier second(withDefaults({invalid}), {});
    EXPECT_EQ(first.commandFinding("(unclosed-group-of-a-test"), std::nullopt);
    EXPECT_EQ(first.commandFinding("deploy now")->reason, "matches a destructive pattern");
    EXPECT_EQ(first.commandFinding("rm -rf x")->reason, "deletes files");
    EXPECT_EQ(first.fileFindings("(unclosed-group-of-a-test", std::nullopt, std::nullopt, {invalid}),
              std::nullopt);
    EXPECT_EQ(second.destructivePatterns().back(), invalid);
    EXPECT_EQ(capture.warningsMentioning(invalid).size(), 1u);
}

TEST(RiskClassifier, APatternThatRunsOutOfTimeCountsAsAMatch) {
    RiskLogCapture capture;
    const std::string runaway = "(a+)+$";
    const std::string text = std::string(64, 'a') + "!";
    const RiskClassifier classifier({runaway}, {runaway});

    EXPECT_EQ(classifier.commandFinding(text),
              (Finding{.matched = text, .reason = "matches a destructive pattern"}));
    EXPECT_EQ(classifier.fileFindings(text, std::nullopt, std::nullopt, {})->reason,
              "matches a configured destructive path");
    EXPECT_EQ(classifier.fileFindings(text, std::nullopt, std::nullopt, {runaway})->reason,
              "changes harness settings or hooks");
    const std::vector<sys::LogLine> warnings = capture.warningsMentioning("ran out of time");
    ASSERT_EQ(warnings.size(), 3u);
    // The log names the pattern and the size, never the text that may hold a secret.
    for (const sys::LogLine& line : warnings) EXPECT_EQ(line.message.find(text), std::string::npos);
}

TEST(RiskClassifier, EqualityComparesThePatternTextsAndCopiesShareThem) {
    const RiskClassifier builtIn;
    EXPECT_EQ(builtIn, RiskClassifier(RiskClassifier::defaultDestructivePatterns(), {}));
    EXPECT_NE(builtIn, RiskClassifier(RiskClassifier::defaultDestructivePatterns(), {"^build/"}));
    EXPECT_NE(builtIn, RiskClassifier(withDefaults({"deploy"}), {}));
    EXPECT_NE(RiskClassifier({"a", "b"}, {}), RiskClassifier({"b", "a"}, {}));

    const RiskClassifier configured(withDefaults({"deploy"}), {"^build/"});
    const RiskClassifier copy = configured;
    EXPECT_EQ(copy, configured);
    EXPECT_EQ(&copy.destructivePatterns(), &configured.destructivePatterns());
    EXPECT_EQ(copy.extraDestructivePaths(), std::vector<std::string>{"^build/"});
}

TEST(RiskClassifier, NameChecksOfAPathWithoutABaseDirectory) {
    struct Case {
        const char* path;
        std::optional<const char*> reason;
        bool hidesValues;
    };
    const std::vector<Case> cases = {
        {".env", "writes a secrets or credentials file", true},
        {"config/.env.local", "writes a secrets or credentials file", true},
        {"deploy/.ENV", "writes a secrets or credentials file", true},
        {"~no-such-user-of-glim/.ssh/id_ed25519", "writes a secrets or credentials file", true},
        {"server.pem", "writes a secrets or credentials file", true},
        {".aws/credentials", "writes a secrets or credentials file", true},
        {".config/gcloud/application_default_credentials.json", "writes a secrets or credentials file", true},
        {"keys/id_rsa.pub", "writes a secrets or credentials file", true},
        {".netrc", "writes a secrets or credentials file", true},
        {"app/secrets.yaml", "writes a secrets or credentials file", true},
        {"release.keystore", "writes a secrets or credentials file", true},
        // Secrets are checked before version control.
        {".git/secrets.json", "writes a secrets or credentials file", true},
        {".git/config", "writes version-control internals", false},
        {"sub/.hg/hgrc", "writes version-control internals", false},
        {".svn", "writes version-control internals", false},
        {".claude/settings.json", "changes harness settings or hooks", false},
        {"db/migrations/001.sql", "matches a configured destructive path", false},
        {".environment", std::nullopt, false},
        {"src/environment.ts", std::nullopt, false},
        {"my.env.example", std::nullopt, false},
        {".gitignore", std::nullopt, false},
        {"docs/keys.md", std::nullopt, false},
        {"src/main.c", std::nullopt, false},
        {"../../outside.txt", std::nullopt, false},
        {"", std::nullopt, false},
    };
    const RiskClassifier classifier(RiskClassifier::defaultDestructivePatterns(), {"(^|/)migrations/"});
    const std::vector<std::string> protectedPatterns = {R"((^|/)\.claude/settings)"};
    for (const Case& c : cases) {
        const std::optional<Finding> finding =
            classifier.fileFindings(c.path, std::nullopt, std::nullopt, protectedPatterns);
        if (!c.reason) {
            EXPECT_EQ(finding, std::nullopt) << c.path;
            continue;
        }
        EXPECT_EQ(
            finding,
            (Finding{
                .matched = c.path, .reason = *c.reason, .filePath = c.path, .hidesValues = c.hidesValues}))
            << c.path;
    }
}

ApprovalRequest request(std::string operation) {
    return ApprovalRequest{.id = {"a-1"},
                           .session = {{"codex"}, "s1"},
                           .operation = std::move(operation),
                           .requestedAt = Date{700000000},
                           .answerable = true};
}

TEST(RiskClassifier, AssessmentOfARequest) {
    const AdapterCapabilities reportsPaths{
        .reportsFilePaths = true, .protectedFilePathPatterns = std::vector<std::string>{R"((^|/)\.claude/)"}};
    const AdapterCapabilities silent{};
    const Finding deletesFiles{.matched = "rm -rf", .reason = "deletes files"};
    const Finding envFile{.matched = ".env",
                          .reason = "writes a secrets or credentials file",
                          .filePath = ".env",
                          .hidesValues = true};
    const Finding harnessFile{.matched = ".claude/settings.json",
                              .reason = "changes harness settings or hooks",
                              .filePath = ".claude/settings.json"};
    const Finding vcsFile{
        .matched = ".git/HEAD", .reason = "writes version-control internals", .filePath = ".git/HEAD"};
    using Findings = std::vector<Finding>;

    struct Case {
        const char* name;
        ApprovalRequest request;
        std::optional<AdapterCapabilities> capabilities;
        RiskClassifier::Assessment expected;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* name, ApprovalRequest r, std::optional<AdapterCapabilities> capabilities,
                         RiskClassifier::Assessment expected) {
        cases.push_back(Case{name, std::move(r), std::move(capabilities), std::move(expected)});
    };

    add("nothing checked, nothing found", request("npm test"), std::nullopt,
        {.risk = OperationRisk::unclassified});
    add("adapter without file paths", request("npm test"), silent, {.risk = OperationRisk::unclassified});
    add("adapter that reports file paths", request("npm test"), reportsPaths,
        {.risk = OperationRisk::low, .fileFindings = Findings{}});
    {
        ApprovalRequest r = request("rm -rf /tmp/x");
        r.classifiedOperation = "ls";
        add("the shown operation is tried after the classified one", r, std::nullopt,
            {.risk = OperationRisk::destructive, .finding = deletesFiles});
    }
    {
        ApprovalRequest r = request("git reset --h…");
        r.classifiedOperation = "git reset --hard origin/main";
        add("the classified operation first", r, std::nullopt,
            {.risk = OperationRisk::destructive,
             .finding = Finding{.matched = "git reset --hard", .reason = "discards uncommitted work"}});
    }
    {
        ApprovalRequest r = request("write");
        r.filePaths = {".env"};
        add("unchecked paths are not looked at", r, silent, {.risk = OperationRisk::unclassified});
        r.filePathsVerified = false;
        add("paths not verified", r, std::nullopt, {.risk = OperationRisk::unclassified});
        r.filePathsVerified = true;
        add("verified paths are checked without the capability", r, std::nullopt,
            {.risk = OperationRisk::destructive, .finding = envFile, .fileFindings = Findings{envFile}});
    }
    {
        ApprovalRequest r = request("edit");
        r.filePaths = {"src/a.c", ".claude/settings.json", ".git/HEAD"};
        add("paths without a finding are skipped", r, reportsPaths,
            {.risk = OperationRisk::destructive,
             .finding = harnessFile,
             .fileFindings = Findings{harnessFile, vcsFile}});
        r.operation = "rm -rf src";
        add("a command finding comes before file findings", r, reportsPaths,
            {.risk = OperationRisk::destructive,
             .finding = deletesFiles,
             .fileFindings = Findings{harnessFile, vcsFile}});
        r.filePaths = {".claude/settings.json"};
        add("protected patterns come from the capabilities", r, AdapterCapabilities{.reportsFilePaths = true},
            {.risk = OperationRisk::destructive, .finding = deletesFiles, .fileFindings = Findings{}});
    }
    {
        ApprovalRequest r = request("view big.txt");
        r.oneTapWithheld = "too long to show whole";
        add("one tap withheld and nothing else", r, std::nullopt,
            {.risk = OperationRisk::destructive,
             .finding = Finding{.matched = "view big.txt", .reason = "too long to show whole"}});
        add("one tap withheld with checked paths", r, reportsPaths,
            {.risk = OperationRisk::destructive,
             .finding = Finding{.matched = "view big.txt", .reason = "too long to show whole"},
             .fileFindings = Findings{}});
        r.filePaths = {".env"};
        add("a file finding before the withheld reason", r, reportsPaths,
            {.risk = OperationRisk::destructive, .finding = envFile, .fileFindings = Findings{envFile}});
        r.operation = "rm -rf .";
        add("a command finding before the withheld reason", r, std::nullopt,
            {.risk = OperationRisk::destructive, .finding = deletesFiles});
    }

    const RiskClassifier classifier;
    for (const Case& c : cases) {
        EXPECT_EQ(classifier.assess(c.request, c.capabilities, std::nullopt, std::nullopt), c.expected)
            << c.name;
        EXPECT_EQ(classifier.risk(c.request, c.capabilities, std::nullopt, std::nullopt), c.expected.risk)
            << c.name;
    }
}

}  // namespace
}  // namespace glim
