#include "GlimCore/Risk/ResolvedPath.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace glim {
namespace {

using Finding = RiskClassifier::Finding;

std::optional<sys::Url> url(const std::string& path) {
    std::optional<sys::Url> parsed = sys::parseUrl(sys::fileURL(path).value_or(""));
    EXPECT_TRUE(parsed) << path;
    return parsed;
}

constexpr const char* outside = "writes outside the repository";
constexpr const char* unverifiedTarget = "cannot verify the file target";
constexpr const char* unverifiedRoot = "cannot verify the repository root";
constexpr const char* secrets = "writes a secrets or credentials file";

// base/
//   repo/   src/main.c, plain.txt, out -> ../outside, back -> <base>/outside/dir,
//           config.txt -> ../home/.env, alias -> .env -> plain.txt
//   outside/  file.txt, dir/
//   home/.env
class RiskFileTarget : public ::testing::Test {
protected:
    void SetUp() override {
        // The walk reports real paths, so the fixture's own base must not hide a link.
        base = sys::realpath(directory.path());
        repo = base + "/repo";
        for (const char* dir : {"repo", "repo/src", "outside", "outside/dir", "home"}) makeDirectory(dir);
        for (const char* file : {"repo/src/main.c", "repo/plain.txt", "outside/file.txt", "home/.env"})
            directory.write(file, "x");
        link("../outside", "repo/out");
        link(base + "/outside/dir", "repo/back");
        link("../home/.env", "repo/config.txt");
        link(".env", "repo/alias");
        link("plain.txt", "repo/.env");
    }

    void makeDirectory(const std::string& name) const {
        ASSERT_EQ(::mkdir(directory.path(name).c_str(), 0700), 0) << name;
    }
    void link(const std::string& destination, const std::string& name) const {
        ASSERT_EQ(::symlink(destination.c_str(), directory.path(name).c_str()), 0) << name;
    }
    // name0 -> name1 -> … -> name<count-1> -> destination: `count` links from name0.
    void chain(const std::string& name, int count, const std::string& destination) const {
        for (int index = 0; index < count; ++index) {
            const std::string next = index + 1 == count ? destination : fmt::format("{}{}", name, index + 1);
            link(next, fmt::format("repo/{}{}", name, index));
        }
    }

    std::optional<Finding> findingOf(const std::string& path, const std::optional<sys::Url>& workingDirectory,
                                     const std::optional<sys::Url>& repositoryRoot) const {
        return classifier.fileFindings(path, workingDirectory, repositoryRoot, {});
    }
    std::optional<Finding> findingInRepo(const std::string& path) const {
        return findingOf(path, url(repo), url(repo));
    }

    static Finding fileFinding(const std::string& path, const char* reason, bool hidesValues) {
        return Finding{.matched = path, .reason = reason, .filePath = path, .hidesValues = hidesValues};
    }

    testing::TemporaryDirectory directory{"glim-risk"};
    std::string base;
    std::string repo;
    RiskClassifier classifier;
};

TEST_F(RiskFileTarget, PathsInsideAndOutsideTheRepository) {
    struct Case {
        std::string path;
        std::optional<std::string> workingDirectory;
        std::optional<std::string> repositoryRoot;
        std::optional<const char*> reason;
    };
    const std::vector<Case> cases = {
        {repo + "/src/main.c", std::nullopt, repo, std::nullopt},
        {"src/main.c", repo, repo, std::nullopt},
        {"src/not-yet-written.c", repo, repo, std::nullopt},
        {".", repo, repo, std::nullopt},
        {"../plain.txt", repo + "/src", repo, std::nullopt},
        {"src/main.c", std::nullopt, repo, std::nullopt},
        {"../outside/file.txt", repo, repo, outside},
        {base + "/repo-other/x", std::nullopt, repo, outside},
        // Through a link that leaves the repository.
        {"out/file.txt", repo, repo, outside},
        // Lexically repo/x, but ".." after the link climbs from where the link leads.
        {"back/../x", repo, repo, outside},
        // Without a repository root there is no boundary to leave.
        {"../outside/file.txt", repo, std::nullopt, std::nullopt},
        {"out/file.txt", repo, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<sys::Url> workingDirectory =
            c.workingDirectory ? url(*c.workingDirectory) : std::nullopt;
        const std::optional<sys::Url> repositoryRoot =
            c.repositoryRoot ? url(*c.repositoryRoot) : std::nullopt;
        const std::optional<Finding> finding = findingOf(c.path, workingDirectory, repositoryRoot);
        if (c.reason) {
            EXPECT_EQ(finding, fileFinding(c.path, *c.reason, false)) << c.path;
        } else {
            EXPECT_EQ(finding, std::nullopt) << c.path;
        }
    }
}

TEST_F(RiskFileTarget, WalkReportsEveryLinkMetAndWhereThePathLeads) {
    EXPECT_EQ(resolvePath(repo + "/out/file.txt"),
              (ResolvedPath{base + "/outside/file.txt", {repo + "/out"}}));
    EXPECT_EQ(resolvePath(repo + "/alias"),
              (ResolvedPath{repo + "/plain.txt", {repo + "/alias", repo + "/.env"}}));
    EXPECT_EQ(resolvePath(repo + "/back/../x"), (ResolvedPath{base + "/outside/x", {repo + "/back"}}));
    EXPECT_EQ(resolvePath(repo + "//./src/../missing/.."), (ResolvedPath{repo, {}}));
    EXPECT_EQ(resolvePath("/../.."), (ResolvedPath{"/", {}}));
    EXPECT_EQ(resolvePath(std::string("/tmp\0/x", 7)), std::nullopt);
}

TEST_F(RiskFileTarget, ALinkToASecretsFileIsFoundThroughWhereItLeadsOrTheLinksOnTheWay) {
    // config.txt leads to home/.env; alias is a link to a link named .env.
    for (const char* path : {"config.txt", "alias"})
        EXPECT_EQ(findingInRepo(path), fileFinding(path, secrets, true));
    EXPECT_EQ(findingOf("config.txt", url(repo), std::nullopt), fileFinding("config.txt", secrets, true));
}

TEST_F(RiskFileTarget, FortyLinksAreFollowedAndAFortyFirstCannotBeVerified) {
    chain("hop", 41, "plain.txt");
    const std::optional<ResolvedPath> forty = resolvePath(repo + "/hop1");
    ASSERT_TRUE(forty);
    EXPECT_EQ(forty->path, repo + "/plain.txt");
    EXPECT_EQ(forty->linksMet.size(), 40u);
    EXPECT_EQ(findingInRepo("hop1"), std::nullopt);

    EXPECT_EQ(resolvePath(repo + "/hop0"), std::nullopt);
    EXPECT_EQ(findingInRepo("hop0"), fileFinding("hop0", unverifiedTarget, true));
}

TEST_F(RiskFileTarget, ALinkLoopCannotBeVerified) {
    link("loopB", "repo/loopA");
    link("loopA", "repo/loopB");
    EXPECT_EQ(resolvePath(repo + "/loopA/file"), std::nullopt);
    EXPECT_EQ(findingInRepo("loopA/file"), fileFinding("loopA/file", unverifiedTarget, true));
    // Without a root, the unverifiable target is still a finding.
    EXPECT_EQ(findingOf("loopA", url(repo), std::nullopt), fileFinding("loopA", unverifiedTarget, true));
}

TEST_F(RiskFileTarget, ARepositoryRootThatCannotBeWalkedIsAFinding) {
    chain("root", 41, ".");
    const std::string target = repo + "/plain.txt";
    EXPECT_EQ(findingOf(target, std::nullopt, url(repo + "/root0")),
              fileFinding(target, unverifiedRoot, false));
    EXPECT_EQ(findingOf(target, std::nullopt, sys::parseUrl("https://example.invalid/repo")),
              fileFinding(target, unverifiedRoot, false));
}

TEST_F(RiskFileTarget, TargetsThatCannotBeBuiltCannotBeVerified) {
    // A working directory that is not a local directory gives a relative path nowhere to start.
    EXPECT_EQ(findingOf("src/main.c", sys::parseUrl("https://example.invalid/repo"), url(repo)),
              fileFinding("src/main.c", unverifiedTarget, true));
    // The name checks still come first.
    EXPECT_EQ(findingOf(".env", sys::parseUrl("https://example.invalid/repo"), url(repo)),
              fileFinding(".env", secrets, true));
    // A NUL byte would cut the path short at the system call.
    const std::string withNul("plain.txt\0/../../x", 18);
    EXPECT_EQ(findingInRepo(withNul), fileFinding(withNul, unverifiedTarget, true));
}

TEST_F(RiskFileTarget, ALeadingTildeIsTheHomeDirectory) {
    const char* saved = std::getenv("HOME");
    const std::optional<std::string> savedHome = saved ? std::optional<std::string>(saved) : std::nullopt;
    ASSERT_EQ(::setenv("HOME", repo.c_str(), 1), 0);
    const std::optional<Finding> inside = findingOf("~/plain.txt", std::nullopt, url(repo));
    const std::optional<Finding> leaving = findingOf("~/../outside/file.txt", std::nullopt, url(repo));
    if (savedHome) {
        ::setenv("HOME", savedHome->c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
    EXPECT_EQ(inside, std::nullopt);
    EXPECT_EQ(leaving, fileFinding("~/../outside/file.txt", outside, false));
}

TEST_F(RiskFileTarget, AComponentThatCannotBeReadFailsTheWalk) {
    const glim::testing::PermissionsEnforced enforced;
    makeDirectory("repo/locked");
    directory.write("repo/locked/file.txt", "x");
    ASSERT_EQ(::chmod(directory.path("repo/locked").c_str(), 0), 0);
    const std::optional<ResolvedPath> resolved = resolvePath(repo + "/locked/file.txt");
    const std::optional<Finding> finding = findingInRepo("locked/file.txt");
    const std::optional<Finding> rootFinding =
        findingOf(base + "/outside/file.txt", std::nullopt, url(repo + "/locked/inner"));
    ::chmod(directory.path("repo/locked").c_str(), 0700);

    EXPECT_EQ(resolved, std::nullopt);
    EXPECT_EQ(finding, fileFinding("locked/file.txt", unverifiedTarget, true));
    EXPECT_EQ(rootFinding, fileFinding(base + "/outside/file.txt", unverifiedRoot, false));
}

TEST_F(RiskFileTarget, AssessmentTakesRelativePathsFromTheGivenWorkingDirectoryElseTheRequestsOwn) {
    ApprovalRequest request{.id = {"a-1"},
                            .session = {{"pi"}, "s1"},
                            .operation = "edit",
                            .filePaths = {"out/file.txt", "src/main.c", "plain.txt"},
                            .requestedAt = Date{700000000},
                            .whereToGo = SessionLocation{.workingDirectory = *url(repo)},
                            .answerable = true};
    const AdapterCapabilities capabilities{.reportsFilePaths = true};

    const RiskClassifier::Assessment fromRequest =
        classifier.assess(request, capabilities, std::nullopt, url(repo));
    EXPECT_EQ(fromRequest.risk, OperationRisk::destructive);
    EXPECT_EQ(fromRequest.fileFindings, std::vector<Finding>{fileFinding("out/file.txt", outside, false)});
    EXPECT_EQ(fromRequest.finding, fileFinding("out/file.txt", outside, false));

    request.filePaths = {"file.txt"};
    EXPECT_EQ(classifier.risk(request, capabilities, std::nullopt, url(repo)), OperationRisk::low);
    EXPECT_EQ(classifier.assess(request, capabilities, url(base + "/outside"), url(repo)).finding,
              fileFinding("file.txt", outside, false));
    EXPECT_EQ(classifier.risk(request, capabilities, url(base + "/outside"), url(repo)),
              OperationRisk::destructive);
}

// A harness that asks before its read tool leaves the folder: where it reads is shown, no reason
// to take one-tap approval away unless it reads a secrets file, while every tool that writes
// keeps its findings.
TEST_F(RiskFileTarget, AToolThatOnlyReadsIsShownWhereItReadsAndDestructiveOnlyForASecretsFile) {
    const AdapterCapabilities capabilities{.reportsFilePaths = true,
                                           .readOnlyToolNames = std::vector<std::string>{"Read", "Grep"}};
    const std::string outsideFile = base + "/outside/file.txt";
    struct Case {
        std::optional<std::string> tool;
        std::string path;
        OperationRisk risk;
        std::optional<Finding> finding;
    };
    const std::vector<Case> cases = {
        {"Read", outsideFile, OperationRisk::unclassified,
         fileFinding(outsideFile, "reads outside the repository", false)},
        {"Grep", "../outside", OperationRisk::unclassified,
         fileFinding("../outside", "reads outside the repository", false)},
        {"Read", "out/file.txt", OperationRisk::unclassified,
         fileFinding("out/file.txt", "reads outside the repository", false)},
        {"Write", outsideFile, OperationRisk::destructive, fileFinding(outsideFile, outside, false)},
        {"Edit", "out/file.txt", OperationRisk::destructive, fileFinding("out/file.txt", outside, false)},
        {std::nullopt, outsideFile, OperationRisk::destructive, fileFinding(outsideFile, outside, false)},
        // A secrets file keeps its values hidden whatever the tool does with it, and a read of it
        // waits for a confirmation as a write does.
        {"Read", "config.txt", OperationRisk::destructive,
         fileFinding("config.txt", "reads a secrets or credentials file", true)},
        {"Write", "config.txt", OperationRisk::destructive, fileFinding("config.txt", secrets, true)},
        // Reading what only a write would harm says nothing.
        {"Read", ".git/config", OperationRisk::low, std::nullopt},
        {"Write", ".git/config", OperationRisk::destructive,
         fileFinding(".git/config", "writes version-control internals", false)},
        {"Read", "src/main.c", OperationRisk::low, std::nullopt},
        {"Read", "hop0", OperationRisk::unclassified, fileFinding("hop0", unverifiedTarget, true)},
    };
    chain("hop", 41, "plain.txt");
    for (const Case& c : cases) {
        const ApprovalRequest request{.id = {"a-1"},
                                      .session = {{"claude-code"}, "s1"},
                                      .operation = c.tool.value_or("tool") + " " + c.path,
                                      .toolName = c.tool,
                                      .filePaths = {c.path},
                                      .requestedAt = Date{700000000},
                                      .answerable = true};
        const std::string label = c.tool.value_or("(none)") + " " + c.path;
        const RiskClassifier::Assessment assessment =
            classifier.assess(request, capabilities, url(repo), url(repo));
        EXPECT_EQ(assessment.risk, c.risk) << label;
        EXPECT_EQ(assessment.finding, c.finding) << label;
        EXPECT_EQ(classifier.risk(request, capabilities, url(repo), url(repo)), c.risk) << label;
    }
}

// The secrets file is the reason shown, wherever it stands among the read's paths.
TEST_F(RiskFileTarget, AReadOfSeveralPathsNamesTheSecretsFileAmongThem) {
    const AdapterCapabilities capabilities{.reportsFilePaths = true,
                                           .readOnlyToolNames = std::vector<std::string>{"Grep"}};
    const std::string outsideFile = base + "/outside/file.txt";
    const ApprovalRequest request{.id = {"a-1"},
                                  .session = {{"claude-code"}, "s1"},
                                  .operation = "Grep key",
                                  .toolName = "Grep",
                                  .filePaths = {outsideFile, "~/.ssh/id_ed25519", "src/main.c"},
                                  .requestedAt = Date{700000000},
                                  .oneTapWithheld = "too long to show whole"};
    const RiskClassifier::Assessment assessment =
        classifier.assess(request, capabilities, url(repo), url(repo));
    EXPECT_EQ(assessment.risk, OperationRisk::destructive);
    EXPECT_EQ(assessment.finding,
              fileFinding("~/.ssh/id_ed25519", "reads a secrets or credentials file", true));
    EXPECT_EQ(assessment.fileFindings,
              (std::vector<Finding>{
                  fileFinding(outsideFile, "reads outside the repository", false),
                  fileFinding("~/.ssh/id_ed25519", "reads a secrets or credentials file", true)}));
}

// A search's glob stands for the files it reads: one that may pick a secrets file reads it.
TEST_F(RiskFileTarget, ASearchWhoseGlobPicksSecretsFilesReadsThem) {
    const AdapterCapabilities capabilities{.reportsFilePaths = true,
                                           .readOnlyToolNames = std::vector<std::string>{"Grep"}};
    struct Case {
        std::string glob;
        bool secrets;
    };
    const std::vector<Case> cases = {
        {"src/**/.env*", true},
        {".env.*", true},
        {"**/*.pem", true},
        {"*.{ts,env}", true},
        {"config/*credentials*", true},
        {"{a,{b,.ssh/*}}", true},
        {"src/**/*.ts", false},
        {"*", false},
        {"docs/*.{md,txt}", false},
        {"**/environment?.ts", false},
    };
    for (const Case& c : cases) {
        const ApprovalRequest request{.id = {"a-1"},
                                      .session = {{"claude-code"}, "s1"},
                                      .operation = "Grep API_KEY",
                                      .toolName = "Grep",
                                      .filePaths = {c.glob},
                                      .requestedAt = Date{700000000},
                                      .answerable = true};
        const RiskClassifier::Assessment assessment =
            classifier.assess(request, capabilities, url(repo), url(repo));
        EXPECT_EQ(assessment.risk, c.secrets ? OperationRisk::destructive : OperationRisk::low) << c.glob;
        EXPECT_EQ(assessment.finding,
                  c.secrets ? std::optional(fileFinding(c.glob, "reads a secrets or credentials file", true))
                            : std::nullopt)
            << c.glob;
    }
}

TEST_F(RiskFileTarget, AReadStillWaitsForAConfirmationWhenOneTapIsWithheldOrTheCommandIsDestructive) {
    const AdapterCapabilities capabilities{.reportsFilePaths = true,
                                           .readOnlyToolNames = std::vector<std::string>{"Read"}};
    ApprovalRequest request{.id = {"a-1"},
                            .session = {{"claude-code"}, "s1"},
                            .operation = "Read ../outside/file.txt",
                            .toolName = "Read",
                            .filePaths = {"../outside/file.txt"},
                            .requestedAt = Date{700000000},
                            .oneTapWithheld = "too long to show whole"};
    const RiskClassifier::Assessment withheld =
        classifier.assess(request, capabilities, url(repo), url(repo));
    EXPECT_EQ(withheld.risk, OperationRisk::destructive);
    EXPECT_EQ(withheld.finding->reason, "too long to show whole");
    EXPECT_EQ(withheld.fileFindings, std::vector<Finding>{fileFinding(
                                         "../outside/file.txt", "reads outside the repository", false)});

    request.oneTapWithheld.reset();
    request.operation = "rm -rf build";
    EXPECT_EQ(classifier.assess(request, capabilities, url(repo), url(repo)).finding->reason,
              "deletes files");
    EXPECT_EQ(classifier.risk(request, capabilities, url(repo), url(repo)), OperationRisk::destructive);
}

}  // namespace
}  // namespace glim
