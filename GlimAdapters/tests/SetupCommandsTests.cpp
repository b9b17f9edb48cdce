/*
 * Checks what the glim setup commands print, return and leave on disk, in two ways. The tests up
 * to the fixture start built programs as separate processes with a hand-made environment and a
 * temporary folder, then compare exit status, output and files with what a user would meet. The
 * fixture's tests call SetupCommands in this process with string streams and a fake Codex adapter,
 * so the adapter's presence, note and trust are under their control. Within a test the order of
 * commands matters, because files left by one run are what the next one finds. Tests that need a
 * namespace, an unknown uid or a computer without Claude Code look for that first and skip when
 * they cannot have it.
 */
#include "GlimAdapters/Commands/SetupCommands.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Files/ExecutableLocator.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/HeldFifo.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/UnwritableFolder.hpp"

namespace glim::adapters {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a program in a temporary home with nothing else of this environment.
sys::ProcessResult run(const std::string& program, std::vector<std::string> arguments,
                       const std::string& home) {
    // The program goes in as the first argument, so callers pass just the words a user would type
    // after its name.
    arguments.insert(arguments.begin(), program);
    sys::ProcessOptions options;
    options.arguments = std::move(arguments);
    // The state folder lies inside the temporary home, so both vanish with it. The short PATH
    // keeps harnesses installed elsewhere on the developer's own PATH from being found through it.
    options.environment = {"HOME=" + home, "GLIMAGENTS_STATE_DIR=" + home + "/state", "PATH=/usr/bin:/bin"};
    // The limit keeps a command that waits for ever from holding up the whole test run.
    options.timeLimit = 60s;
    return sys::runProcess(options);
}

// A copy of the helper at `relative` inside `directory`, with the setup program it runs beside it.
std::string helperCopy(const glim::testing::TemporaryDirectory& directory, const std::string& relative) {
    const std::string copy = directory.path(relative);
    const fs::path folder = fs::path(copy).parent_path();
    fs::create_directories(folder);
    // copy_file throws when its target exists, and glim-setup always gets the same name, so each
    // copy made in one test needs a folder of its own.
    fs::copy_file(GLIM_HELPER_PATH, copy);
    // Both modes are then set outright to 0755, which leaves neither program writable by group or
    // others. A refusal can then only be about the folders above them.
    fs::copy_file(fs::path(GLIM_HELPER_PATH).parent_path() / "glim-setup", folder / "glim-setup");
    ::chmod(copy.c_str(), 0755);
    ::chmod((folder / "glim-setup").c_str(), 0755);
    return copy;
}

// Shows three outcomes by exit code: doctor reports with 0 in a bare home, a well-formed supervise
// command without the running application ends with 1, and a badly formed one ends with 2.
TEST(GlimSetupCommands, DoctorAloneReportsEachHarnessAndSuperviseNeedsTheApplication) {
    const glim::testing::TemporaryDirectory home("glim-cmd");
    const sys::ProcessResult report = run(GLIM_HELPER_PATH, {"doctor"}, home.path());
    EXPECT_EQ(report.status, sys::ExitStatus::exited(0)) << report.standardError;
    EXPECT_NE(report.standardOutput.find(" Claude Code (claude-code)\n"), std::string::npos)
        << report.standardOutput;
    // The escape byte starts every terminal colour sequence, so its absence from this captured
    // output shows that none was written.
    EXPECT_EQ(report.standardOutput.find('\x1b'), std::string::npos) << "no colour off a terminal";

    const sys::ProcessResult status = run(GLIM_HELPER_PATH, {"supervise", "status"}, home.path());
    EXPECT_EQ(status.status, sys::ExitStatus::exited(1));
    EXPECT_EQ(status.standardError,
              "glim: Open Glimagents with this profile and wait for Watch to start, then try again.\n");
    // In order: no action, an unknown action, an assignment without a watcher, a session without
    // its colon, and a flag that status does not take. The application is not running here either,
    // so getting 2 rather than the 1 above shows that the arguments are judged before the
    // application is looked for.
    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"supervise"},
                                               {"supervise", "stop"},
                                               {"supervise", "assign", "claude-code:s"},
                                               {"supervise", "assign", "nocolon", "--watcher", "codex"},
                                               {"supervise", "status", "--all"}}) {
        const sys::ProcessResult result = run(GLIM_HELPER_PATH, wrong, home.path());
        EXPECT_EQ(result.status, sys::ExitStatus::exited(2)) << wrong.back();
    }
}

// A state folder the adapters cannot use gets its line above every section, with the folder.
TEST(GlimSetupCommands, DoctorSaysWhenTheStateFolderCannotServeTheAdapters) {
    const glim::testing::TemporaryDirectory home("glim-cmd");
    // The link is made first and its target never, so the folder exists as a name but leads
    // nowhere.
    fs::create_directory_symlink(home.path("nowhere"), home.path("dangling"));
    // Making this folder can fail, in which case failure() holds the reason and the case is left
    // out below.
    const glim::testing::UnwritableFolder locked(home.path("locked"));
    // Its sockets, "<folder>/claude-code.sock" and the like, pass 103 bytes.
    const std::string deep = home.path(std::string(100 - home.path().size(), 'd'));
    // The doctor's output must start with `begins`; the rest of the line is left open where it is
    // not fixed.
    struct Case {
        std::string folder;
        std::string begins;
    };
    // The long folder is 101 bytes when path() joins with one slash: the home, the slash, and 100
    // less the home's length in letters. "/claude-code.sock" adds 17, so the socket would take 118
    // bytes, above the 103 that fit. The subtraction is unsigned, so the temporary home itself
    // must be no longer than 100 bytes.
    std::vector<Case> cases = {
        {home.path("dangling"), "state folder unusable The state folder " + home.path("dangling") +
                                    " is a symbolic link to " + home.path("nowhere") +
                                    ", which does not exist."},
        {deep, "state folder unusable The state folder " + deep + " is too long a path: its socket " + deep +
                   "/claude-code.sock would be " + std::to_string(deep.size() + 17) + " bytes"},
    };
    // The expected text stops at the opening bracket, so the reason given inside it is not
    // compared.
    if (!locked.failure())
        cases.push_back({locked.path(),
                         "state folder unusable The state folder " + locked.path() + " cannot be written ("});
    for (const Case& test : cases) {
        // run() always puts the state folder at "<home>/state", so these cases build their own
        // options to point it elsewhere.
        sys::ProcessOptions options;
        options.arguments = {GLIM_HELPER_PATH, "doctor"};
        options.environment = {"HOME=" + home.path(), "GLIMAGENTS_STATE_DIR=" + test.folder,
                               "PATH=/usr/bin:/bin"};
        options.timeLimit = 60s;
        const sys::ProcessResult report = sys::runProcess(options);
        EXPECT_EQ(report.status, sys::ExitStatus::exited(0)) << report.standardError;
        // An unusable state folder does not make doctor fail: the status stays 0 and the warning
        // comes before anything else in the output.
        EXPECT_TRUE(report.standardOutput.starts_with(test.begins)) << report.standardOutput;
        // The two line ends check that a blank line parts the warning from the first section.
        EXPECT_NE(report.standardOutput.find("GLIMAGENTS_STATE_DIR) to another folder.\n\n"),
                  std::string::npos)
            << report.standardOutput;
    }
    // The counter-check: "<home>/state" has not been created by this test, and a folder that is
    // merely absent must not be called unusable.
    const sys::ProcessResult fine = run(GLIM_HELPER_PATH, {"doctor"}, home.path());
    EXPECT_EQ(fine.standardOutput.find("state folder unusable"), std::string::npos) << fine.standardOutput;
    // The skip comes last so that the other cases have already run. A failed expectation among
    // them still fails the test, since a skip does not hide it.
    if (locked.failure()) GTEST_SKIP() << "the unwritable folder was not tried: " << *locked.failure();
}

// Covers refusals that depend on the words alone. The same mistake has a different code in each
// command: an unmatched harness gives 2 from doctor and 1 from hooks.
TEST(GlimSetupCommands, WrongArgumentsAndUnknownHarnessesAreRefusedWithTheirTextsAndCodes) {
    // The helper's standing is checked before the harness name is looked up, so with a distrusted
    // helper the cases naming "nobody" would fail with a text that has nothing to do with their
    // arguments.
    ASSERT_EQ(hooks::RelayExecutable::helperDistrust(GLIM_HELPER_PATH), std::nullopt)
        << "the build tree's helper must be one this program can vouch for";
    const glim::testing::TemporaryDirectory home("glim-cmd");
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
        int code;
    };
    const std::string doctorUsage = ". Usage: glim doctor --fix [harness]\n";
    const std::string uninstall =
        "glim: glim hooks can only install: glim hooks install <harness>. There is no uninstall: each "
        "install kept the harness's settings file as it was, beside it (settings.backup-<seconds>.json for "
        "settings.json). To take the hooks out, put that copy back, or delete the entries that run glim "
        "from the file.\n";
    // Position counts: "zcode" before --fix is an unknown argument although it names a harness.
    // With "a" and "b" the complaint is about "b", the one too many, which shows that the words
    // are counted before "a" is matched against the harnesses. Uninstall gets its explanation with
    // or without a harness.
    const Case cases[] = {
        {{"doctor", "zcode", "--fix"}, "glim: unknown argument zcode" + doctorUsage, 2},
        {{"doctor", "--fix", "--fix"}, "glim: unknown argument --fix" + doctorUsage, 2},
        {{"doctor", "--fix", "-v"}, "glim: unknown argument -v" + doctorUsage, 2},
        {{"doctor", "--fix", "a", "b"}, "glim: unknown argument b" + doctorUsage, 2},
        {{"doctor", "--fix", "nobody"}, "glim: no enabled harness matched nobody\n", 2},
        {{"hooks"}, "glim: usage: glim hooks install <harness>\n", 1},
        {{"hooks", "install"}, "glim: usage: glim hooks install <harness>\n", 1},
        {{"hooks", "install", "-v"}, "glim: usage: glim hooks install <harness>\n", 1},
        {{"hooks", "install", "a", "b"}, "glim: usage: glim hooks install <harness>\n", 1},
        {{"hooks", "uninstall", "claude-code"}, uninstall, 1},
        {{"hooks", "uninstall"}, uninstall, 1},
        {{"hooks", "install", "nobody"}, "glim: no enabled harness matched nobody\n", 1},
    };
    for (const Case& c : cases) {
        const sys::ProcessResult result = run(GLIM_HELPER_PATH, c.arguments, home.path());
        SCOPED_TRACE(c.error);
        EXPECT_EQ(result.status, sys::ExitStatus::exited(c.code));
        EXPECT_EQ(result.standardError, c.error);
        // A refusal goes to standard error alone, so a script that reads standard output gets
        // nothing to mistake for a result.
        EXPECT_EQ(result.standardOutput, "");
    }
}

// Sets the two commands against each other in one home: the fix passes over a harness that is not
// there, while naming it to hooks install is taken as a wish to have it set up.
TEST(GlimSetupCommands, DoctorWritesNothingForClaudeCodeInAHomeWithoutItAndHooksInstallStillDoes) {
    ASSERT_EQ(hooks::RelayExecutable::helperDistrust(GLIM_HELPER_PATH), std::nullopt)
        << "the build tree's helper must be one this program can vouch for";
    const glim::testing::TemporaryDirectory home("glim-noclaude");
    // An executable found in the system folders would make Claude Code count as installed even
    // with an empty home, and the first half of the test could not hold.
    if (ExecutableLocator::url(
            ExecutableLocator::resolve("claude", std::nullopt, {}, {{"PATH", "/usr/bin:/bin"}})))
        GTEST_SKIP() << "this computer has a claude executable in a place every lookup searches";

    const sys::ProcessResult fixed = run(GLIM_HELPER_PATH, {"doctor", "--fix", "claude-code"}, home.path());
    EXPECT_EQ(fixed.status, sys::ExitStatus::exited(0)) << fixed.standardError;
    EXPECT_EQ(fixed.standardOutput,
              "Claude Code: not installed on this computer, so it was left alone. To set it up anyway, run "
              "`glim hooks install claude-code`.\n");
    // This has to be checked before the install below, which creates the folder.
    EXPECT_FALSE(fs::exists(home.path(".claude")));

    const sys::ProcessResult installed =
        run(GLIM_HELPER_PATH, {"hooks", "install", "claude-code"}, home.path());
    EXPECT_EQ(installed.status, sys::ExitStatus::exited(0)) << installed.standardError;
    EXPECT_EQ(installed.standardOutput,
              "Claude Code: installed " + home.path(".claude/settings.json") + ".\n");
}

// A Claude Code settings file that setup cannot merge into: the doctor says it cannot be read, that
// it was left as it is and what to do, never that the harness is still watched nor to run an install
// that would refuse the file again; the fix says the same in one voice and leaves the file alone.
TEST(GlimSetupCommands, DoctorAndItsFixSayAMalformedSettingsFileIsLeftAsItIs) {
    ASSERT_EQ(hooks::RelayExecutable::helperDistrust(GLIM_HELPER_PATH), std::nullopt)
        << "the build tree's helper must be one this program can vouch for";
    // `field` is the part that the refusal names as not being a JSON object.
    struct Case {
        std::string content;
        std::string field;
    };
    // The first text breaks off in the middle, so the whole file is at fault. The second is valid
    // JSON whose "hooks" is an array where an object is needed, so the message names that field
    // instead.
    const Case cases[] = {
        {"{\"hooks\": {\"PreToolUse\": [", "the file"},
        {"{\"hooks\": [\"glim hook-relay\"]}\n", "hooks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const glim::testing::TemporaryDirectory home("glim-malformed");
        fs::create_directories(home.path(".claude"));
        const std::string settings = home.path(".claude/settings.json");
        // The unnamed stream is closed at the end of this statement, so the content is on disk
        // before the helper starts.
        std::ofstream(settings) << c.content;
        const std::string refusal = "Left " + settings + " unchanged. Check that " + c.field +
                                    " is a valid JSON object, then retry setup.";
        const std::string advice =
            settings +
            " cannot be read, so setup leaves it as it is; once it can, run `glim doctor --fix claude-code`";

        const sys::ProcessResult report = run(GLIM_HELPER_PATH, {"doctor"}, home.path());
        EXPECT_EQ(report.status, sys::ExitStatus::exited(0)) << report.standardError;
        const std::string& out = report.standardOutput;
        // Keeps the first section with one closing line end, so that searches ending in "\n" also
        // match its last line: "A\nB\n\nC" gives "A\nB\n". Without a blank line, npos + 1 wraps to
        // 0 and the section is empty, which the next assertion catches.
        const std::string section = out.substr(0, out.find("\n\n") + 1);
        ASSERT_NE(section.find("Claude Code (claude-code)"), std::string::npos) << out;
        EXPECT_NE(section.find("\n   settings unreadable " + refusal + "\n"), std::string::npos) << section;
        EXPECT_NE(section.find("\n   needs repair " + advice + "\n"), std::string::npos) << section;
        // These three phrases would contradict the advice: the first claims that watching goes on,
        // the others send the user to an install that would stop at the same file.
        EXPECT_EQ(section.find("still watching"), std::string::npos) << section;
        EXPECT_EQ(section.find("hooks need repair"), std::string::npos) << section;
        EXPECT_EQ(section.find("glim hooks install"), std::string::npos) << section;

        const sys::ProcessResult fixed =
            run(GLIM_HELPER_PATH, {"doctor", "--fix", "claude-code"}, home.path());
        // The fix ends with 1 because the harness still needs repair, whereas the plain report on
        // the same file ended with 0.
        EXPECT_EQ(fixed.status, sys::ExitStatus::exited(1)) << fixed.standardError;
        EXPECT_EQ(fixed.standardOutput, "Claude Code: setup stopped: " + refusal +
                                            "\nClaude Code: needs repair: " + advice + ".\n");
        EXPECT_EQ(glim::testing::contents(settings), c.content) << "left as it is";
    }
}

// A named pipe held open by its writer at each file of another program's that the commands read:
// a read of one would wait for ever, so each is refused at once and named in the command's words.
// Codex reads its config.toml only once its hooks.json holds our hooks, so that pipe has a home
// of its own, which install fills first.
TEST(GlimSetupCommands, ANamedPipeAtAFixedFileIsNamedAndNothingWaits) {
    ASSERT_EQ(hooks::RelayExecutable::helperDistrust(GLIM_HELPER_PATH), std::nullopt)
        << "the build tree's helper must be one this program can vouch for";
    // One file to be replaced by a pipe, with what each command is expected to make of it.
    struct Fixed {
        std::string relative;
        // The harness whose install stops at it, naming it; the others install all the same.
        std::optional<std::string> stopsInstallOf;
        // Antigravity's settings are read only for a note that a disabled plugin adds.
        bool namedByDoctor = true;
    };
    struct Home {
        std::string name;
        std::vector<Fixed> fixed;
    };
    // In the first home the installs of claude-code, codex and zcode stop at their pipes, and
    // those of pi and antigravity succeed. In the second all five succeed, and Codex's install
    // writes the hooks.json that makes doctor go on to config.toml.
    const std::vector<Home> homes = {
        {"every harness's own files",
         {{".claude/settings.json", "claude-code"},
          {".codex/hooks.json", "codex"},
          {".pi/agent/settings.json", std::nullopt},
          {".zcode/cli/config.json", "zcode"},
          {".gemini/config/config.json", std::nullopt, false}}},
        {"Codex's config.toml", {{".codex/config.toml", std::nullopt}}},
    };
    const std::vector<std::string> harnesses = {"claude-code", "codex", "pi", "zcode", "antigravity"};
    for (const Home& place : homes) {
        SCOPED_TRACE(place.name);
        const glim::testing::TemporaryDirectory home("glim-fifo");
        // The pipes are declared after the home, so they are released before the temporary folder
        // is removed, and they stay held through all the commands run in it.
        std::vector<std::unique_ptr<glim::testing::HeldFifo>> pipes;
        for (const Fixed& file : place.fixed)
            pipes.push_back(std::make_unique<glim::testing::HeldFifo>(home.path(file.relative)));
        // The path may be named on either stream, since an install and the doctor need not report
        // in the same place.
        const auto names = [&](const sys::ProcessResult& result, const Fixed& file) {
            const std::string said = home.path(file.relative) + " is a named pipe";
            return result.standardOutput.find(said) != std::string::npos ||
                   result.standardError.find(said) != std::string::npos;
        };

        for (const std::string& harness : harnesses) {
            const sys::ProcessResult installed =
                run(GLIM_HELPER_PATH, {"hooks", "install", harness}, home.path());
            bool stops = false;
            for (const Fixed& file : place.fixed) {
                // An empty optional is unequal to every string, so a file that stops no install is
                // passed over for all harnesses.
                if (file.stopsInstallOf != harness) continue;
                stops = true;
                EXPECT_TRUE(names(installed, file)) << file.relative << " in\n" << installed.standardOutput;
            }
            // The exact status matters both ways: a harness must fail at its own pipe and must not
            // fail because of another's.
            EXPECT_EQ(installed.status, sys::ExitStatus::exited(stops ? 1 : 0))
                << harness << ": " << installed.standardOutput << installed.standardError;
        }
        const sys::ProcessResult report = run(GLIM_HELPER_PATH, {"doctor"}, home.path());
        EXPECT_EQ(report.status, sys::ExitStatus::exited(0)) << report.standardError;
        for (const Fixed& file : place.fixed) {
            if (file.namedByDoctor) {
                EXPECT_TRUE(names(report, file)) << file.relative << " in\n" << report.standardOutput;
            }
            // A pipe is neither a regular file nor a folder, hence `other`. A command that had
            // replaced it with a file of its own would change the type, and lstat looks at the
            // entry itself without following a link.
            EXPECT_EQ(sys::lstat(home.path(file.relative))->type, sys::FileType::other) << "left as it is";
        }
    }
}

// Runs a command as an account of the test's own whose home in the password database is
// `accountHome`, from `work`: a user and mount namespace puts a password file naming it over
// /etc/passwd, so nothing reaches the real home of whoever runs the test (root, in CI).
sys::ProcessResult asAccountWithHome(const glim::testing::TemporaryDirectory& place,
                                     const std::string& accountHome, const std::string& work,
                                     std::vector<std::string> environment, std::vector<std::string> command) {
    {
        // The inner braces close the stream, so the entry is written out before the child process
        // mounts the file.
        std::ofstream passwd(place.path("passwd"));
        // The entry is for uid 0 because --map-root-user makes the caller appear as root inside
        // the namespace, and that is the uid whose home is then looked up.
        passwd << "root:x:0:0:root:" << accountHome << ":/bin/sh\n";
    }
    sys::ProcessOptions options;
    // The shell takes the first word after the script as $0, the password file, and the second as
    // $1, the work folder. For the command {"/bin/true"}, shift drops the folder and exec runs
    // what remains, "/bin/true". The && chain ends at a failed mount or cd, so the command never
    // runs with the real password file. The mount exists only in the new namespace, and the
    // computer's own /etc/passwd stays as it is.
    options.arguments = {"/usr/bin/unshare",
                         "--user",
                         "--map-root-user",
                         "--mount",
                         "--",
                         "/bin/sh",
                         "-c",
                         R"(mount --bind "$0" /etc/passwd && cd "$1" && shift && exec "$@")",
                         place.path("passwd"),
                         work};
    options.arguments.insert(options.arguments.end(), command.begin(), command.end());
    options.environment = std::move(environment);
    options.timeLimit = 60s;
    return sys::runProcess(options);
}

// A HOME that is no absolute path counts as unset: every default location is made from the
// account's home directory, never from the root nor from wherever the command runs.
TEST(GlimSetupCommands, ARelativeHomeMeansTheAccountsHomeForEveryHarness) {
    const glim::testing::TemporaryDirectory place("glim-home-rule");
    const std::string account = place.path("account");
    const std::string work = place.path("work");
    fs::create_directories(account);
    fs::create_directories(work);
    // Were "relhome" taken literally, it would mean a folder below `work`, where the command runs.
    // That is why the test looks there for stray files afterwards.
    const auto asTheAccount = [&](std::vector<std::string> arguments) {
        return asAccountWithHome(
            place, account, work,
            {"HOME=relhome", "GLIMAGENTS_STATE_DIR=" + place.path("state"), "PATH=/usr/bin:/bin"},
            std::move(arguments));
    };
    // A harmless command goes through the same steps first, so a system that forbids such
    // namespaces leads to a skip and not to failures further down.
    if (const sys::ProcessResult probe = asTheAccount({"/bin/true"});
        probe.status != sys::ExitStatus::exited(0))
        GTEST_SKIP() << "needs user and mount namespaces (unshare) for an account of the test's own: "
                     << probe.standardError;

    const sys::ProcessResult installed = asTheAccount({GLIM_HELPER_PATH, "hooks", "install", "claude-code"});
    EXPECT_EQ(installed.status, sys::ExitStatus::exited(0)) << installed.standardError;
    EXPECT_EQ(installed.standardOutput, "Claude Code: installed " + account + "/.claude/settings.json.\n");
    EXPECT_TRUE(fs::is_regular_file(account + "/.claude/settings.json"));
    EXPECT_FALSE(fs::exists(work + "/relhome"));

    // Each harness names its files under the same home.
    const sys::ProcessResult doctor = asTheAccount({GLIM_HELPER_PATH, "doctor"});
    EXPECT_EQ(doctor.status, sys::ExitStatus::exited(0)) << doctor.standardError;
    // Claude Code's location was proved by the install above; these are files or folders of the
    // other four harnesses.
    for (const char* file : {"/.codex/hooks.json", "/.pi/agent/extensions/glim.ts", "/.zcode/cli/config.json",
                             "/.gemini/config/plugins/glimagents"})
        EXPECT_NE(doctor.standardOutput.find(account + file), std::string::npos) << file << "\n"
                                                                                 << doctor.standardOutput;
    // Catches a location that is only printed, which the check for a created folder would miss.
    EXPECT_EQ(doctor.standardOutput.find("relhome"), std::string::npos) << doctor.standardOutput;
    EXPECT_FALSE(fs::exists(work + "/relhome"));
}

// The sentence every command that reads or writes the user's files refuses with when no home is known.
std::string noHomeRefusal(const std::string& uid) {
    // The uid is the one the command itself sees, which inside a namespace can differ from that of
    // the user running the tests.
    return "glim: No home folder is known: HOME is unset or not an absolute path, and user " + uid +
           " has no absolute home folder in the password database. Set HOME to your home folder and try "
           "again.\n";
}

// The commands that read or write the user's files, as a user types them.
const std::vector<std::vector<std::string>>& homeCommands() {
    // Built once and returned by reference. The tests put command[1] in their trace, so an entry
    // needs at least two words.
    static const std::vector<std::vector<std::string>> commands = {
        {GLIM_HELPER_PATH, "hooks", "install", "claude-code"},
        {GLIM_HELPER_PATH, "doctor", "--fix", "claude-code"},
        {GLIM_HELPER_PATH, "doctor", "--fix"},
        {GLIM_HELPER_PATH, "doctor"},
    };
    return commands;
}

// HOME unset, empty and relative, as a user's environment has it.
const std::vector<std::vector<std::string>>& homelessEnvironments() {
    // Unlike run(), none of these sets GLIMAGENTS_STATE_DIR, so no location is handed to the
    // commands ready made. The HOME entry, where there is one, comes first because the trace
    // prints front().
    static const std::vector<std::vector<std::string>> environments = {
        {"PATH=/usr/bin:/bin"},
        {"HOME=", "PATH=/usr/bin:/bin"},
        {"HOME=home", "PATH=/usr/bin:/bin"},
    };
    return environments;
}

// No home at all: HOME unset, empty or relative, and an account the password database does not
// know (a container's uid). The commands refuse with what to do and write nothing, neither under
// "/" nor where they run; the doctor names no location under "/" as the user's. The account is a
// uid without an entry: root's own process drops to it, any other user maps itself to it in a user
// namespace.
TEST(GlimSetupCommands, WithoutAnyHomeFolderTheCommandsRefuseAndWriteNothing) {
    // The search goes upwards past each uid that has an entry: if 54321 and 54322 were taken,
    // 54323 would be used.
    uid_t stranger = 54321;
    while (::getpwuid(stranger) != nullptr) ++stranger;
    const std::string uid = std::to_string(stranger);
    // Both tools end their own options at "--", so the command's words can be appended as they
    // are.
    const std::vector<std::string> asStranger =
        ::geteuid() == 0 ? std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid,
                                                    "--clear-groups", "--"}
                         : std::vector<std::string>{"/usr/bin/unshare", "--map-user=" + uid, "--"};
    const glim::testing::TemporaryDirectory place("glim-nohome");
    // The stranger does not own this folder, so it is opened to everyone. Otherwise an empty
    // folder at the end could mean that writing was impossible, not that the commands refrained
    // from it.
    ASSERT_EQ(::chmod(place.path().c_str(), 0777), 0);
    // Hides the run() above on purpose of the case: that one always supplies a HOME. The working
    // folder is `place`, so a relative HOME taken literally would leave its files where the test
    // looks.
    const auto run = [&](std::vector<std::string> command, std::vector<std::string> environment) {
        sys::ProcessOptions options;
        options.arguments = asStranger;
        options.arguments.insert(options.arguments.end(), command.begin(), command.end());
        options.environment = std::move(environment);
        options.workingDirectory = place.path();
        options.timeLimit = 60s;
        return sys::runProcess(options);
    };
    if (const sys::ProcessResult probe = run({"/bin/true"}, {}); probe.status != sys::ExitStatus::exited(0))
        GTEST_SKIP() << "needs a uid the password database does not know: " << probe.standardError;
    // The computer may already have such a folder, so the test compares before and after instead
    // of requiring that it be absent.
    const bool rootHadClaude = fs::exists("/.claude");

    for (const std::vector<std::string>& environment : homelessEnvironments()) {
        for (const std::vector<std::string>& command : homeCommands()) {
            SCOPED_TRACE(environment.front() + " " + command[1] + " " + command.back());
            const sys::ProcessResult result = run(command, environment);
            // Plain doctor is among these commands and fails too, although it reports with 0
            // wherever a home is known.
            EXPECT_EQ(result.status, sys::ExitStatus::exited(1));
            EXPECT_EQ(result.standardError, noHomeRefusal(uid));
            EXPECT_EQ(result.standardOutput, "");
        }
    }
    // Checked once after all twelve runs, three environments by four commands, so one stray file
    // from any of them shows.
    EXPECT_TRUE(fs::is_empty(place.path()));
    EXPECT_EQ(fs::exists("/.claude"), rootHadClaude);
}

// An account whose home in the password database is itself a relative path has no home either: the
// same refusal, and nothing written under "/" or where the commands run.
TEST(GlimSetupCommands, AnAccountWhoseHomeIsRelativeHasNoHomeFolder) {
    const glim::testing::TemporaryDirectory place("glim-relaccount");
    // The password file is written into `place` at every call, so the commands run in a folder of
    // their own that can be expected to stay empty.
    const std::string work = place.path("work");
    fs::create_directories(work);
    if (const sys::ProcessResult probe = asAccountWithHome(place, "account", work, {}, {"/bin/true"});
        probe.status != sys::ExitStatus::exited(0))
        GTEST_SKIP() << "needs user and mount namespaces (unshare) for an account of the test's own: "
                     << probe.standardError;
    const bool rootHadClaude = fs::exists("/.claude");

    for (const std::vector<std::string>& environment : homelessEnvironments()) {
        for (const std::vector<std::string>& command : homeCommands()) {
            SCOPED_TRACE(environment.front() + " " + command[1] + " " + command.back());
            const sys::ProcessResult result = asAccountWithHome(place, "account", work, environment, command);
            EXPECT_EQ(result.status, sys::ExitStatus::exited(1));
            // Inside the namespace the caller is mapped to root, so the refusal speaks of user 0
            // whoever runs the test.
            EXPECT_EQ(result.standardError, noHomeRefusal("0"));
            EXPECT_EQ(result.standardOutput, "");
        }
    }
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(fs::exists("/.claude"), rootHadClaude);
}

// Covers two reasons for refusing to set anything up: a helper in a folder that others can write
// to, and a setup program with no helper beside it. Both end with 1 before any harness is looked
// at.
TEST(GlimSetupCommands, ALaunchWithoutARelayItCanVouchForIsRefused) {
    // Below a directory anyone may write to, no helper can be vouched for.
    const glim::testing::TemporaryDirectory place("glim-norelay");
    ASSERT_EQ(::chmod(place.path().c_str(), 0777), 0);
    // Two layouts, straight in the open folder and several folders below it. The second shows that
    // every folder above the helper counts: the refusal names the open one at the top, not the
    // helper's own.
    const std::string bare = helperCopy(place, "glim");
    const std::string bundled = helperCopy(place, "prefix/libexec/glimagents/glim");
    const auto untrustedText = [&](const std::string& helper) {
        return "glim: The glim helper at " + helper + " is not one the app can vouch for: the folder " +
               place.path() + " can be written by group or others.\n";
    };
    // The setup program alone, without the helper it would install.
    const std::string lone = helperCopy(place, "lone/libexec/glimagents/glim");
    // With the helper gone, the setup program is started directly. Its folder lies below the open
    // one as well, yet the expected text is about the missing helper, so that is found first.
    fs::remove(lone);
    const std::string loneSetup = place.path("lone/libexec/glimagents/glim-setup");
    const std::string missingText = "glim: This launch has no glim helper at " + lone +
                                    ", so there is no relay path the app can vouch for.\n";
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string error;
    };
    // "nobody" matches no harness and would otherwise end with 2, so its refusal here shows that
    // the helper is judged before the name.
    const Case cases[] = {
        {bare, {"doctor", "--fix"}, untrustedText(bare)},
        {bundled, {"doctor", "--fix", "nobody"}, untrustedText(bundled)},
        {bare, {"hooks", "install", "codex"}, untrustedText(bare)},
        {bundled, {"hooks", "install", "codex"}, untrustedText(bundled)},
        {loneSetup, {"doctor", "--fix"}, missingText},
        {loneSetup, {"hooks", "install", "codex"}, missingText},
    };
    for (const Case& c : cases) {
        const sys::ProcessResult result = run(c.program, c.arguments, place.path());
        SCOPED_TRACE(c.error);
        EXPECT_EQ(result.status, sys::ExitStatus::exited(1));
        EXPECT_EQ(result.standardError, c.error);
    }
}

// Runs a separate program whose check and repair never finish, because the point is also that such
// work cannot keep a process alive once the report is written.
TEST(GlimSetupCommands, AFixWhoseCheckAndRepairHangReportsBothAfterTheLimitsAndTheProcessEnds) {
    const glim::testing::TemporaryDirectory home("glim-hang");
    // The steady clock is not moved by changes to the computer's time.
    const auto started = std::chrono::steady_clock::now();
    const sys::ProcessResult result = run(GLIM_HANGING_REPAIR_FIX_PATH, {"--fix"}, home.path());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    // The 30 s bound lies well below the 60 s limit in run(), and this confirms that the process
    // ended by itself and was not stopped at that limit.
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, sys::ExitStatus::exited(1)) << result.standardError;
    const std::string stuck = home.path("plugins/stuck");
    const std::string slow = home.path("plugins/slow");
    // Both harnesses end as watched, yet the status is 1: what was not repaired decides it. The
    // unfinished check and the unfinished repair each get a line with their own limit, 0.2 s and
    // 0.3 s, so the first does not keep the second from being tried.
    EXPECT_EQ(
        result.standardOutput,
        "Note: Installs the test plugin into " + stuck + ".\n" + "Note: Installs the test plugin into " +
            slow + ".\n" + "Stuck: installed " + stuck + ".\n" + "Slow: installed " + slow + ".\n" +
            "Not repaired: Checking Stuck for problems did not finish. Stopped waiting after 0.2 s. Run "
            "`glim doctor --fix` again.\n"
            "Not repaired: The slow file is stale. Did not finish within 0.3 s.\n"
            "Stuck: watched.\n"
            "Slow: watched.\n");
}

// Gives each test a fresh home and builds what SetupCommands needs, so that the commands can be
// called without starting the helper.
class SetupCommandsTest : public ::testing::Test {
protected:
    SetupCommandsTest() { environment_.isolateHome(home_.path()); }

    // The state folder is overwritten whatever the caller passes, which keeps it inside the
    // temporary home. The functions capture copies, so the context stays valid after this call
    // returns. The relay is only a path here; the fixture puts no file at it.
    SetupCommands::Context context(std::vector<AdapterCatalogue::Entry> entries,
                                   Configuration configuration) {
        configuration.stateDirectoryPath = home_.path("state");
        return SetupCommands::Context{
            .makeRegistry = [entries] { return AdapterCatalogue::registry(entries); },
            .loadConfiguration = [configuration] { return configuration; },
            .relay = fileLocation(home_.path("libexec/glimagents/glim")),
        };
    }

    AdapterCatalogue::Entry hooksEntry() const {
        const std::string home = home_.path();
        return {hooks::fakes::testIdentity("codex", "Codex"), [home](const Configuration&, const auto&) {
                    auto adapter = std::make_shared<hooks::fakes::TestHooksAdapter>(
                        hooks::fakes::testIdentity("codex", "Codex"), home + "/.codex/hooks.json",
                        home + "/state");
                    // The harness counts as being on this computer when this folder exists, so a
                    // test decides that by creating the folder or not.
                    adapter->presence = {fileLocation(home + "/.codex")};
                    adapter->note = "After setup, review the hooks in Codex.";
                    // The pending review is what keeps the harness "blind" and doctor's status at
                    // 1 even after a successful install.
                    adapter->trust = hooks::HookTrustReviewRequired{"Review the Glimagents hooks in Codex."};
                    return adapter;
                }};
    }

    // The home is declared first because the constructor uses it for the environment, and members
    // are destroyed in reverse, so the folder outlasts the environment that points to it.
    glim::testing::TemporaryDirectory home_{"glim-cmds"};
    glim::testing::ScopedEnvironment environment_;
};

// Naming a harness to hooks install overrides its being switched off in the configuration; doctor
// --fix keeps to the enabled ones and finds no match.
TEST_F(SetupCommandsTest, HooksInstallWritesAHarnessSwitchedOffAndPrintsEachStep) {
    Configuration off;
    off.disabledAdapters = {"codex"};
    std::ostringstream out, err;
    const std::string settings = home_.path(".codex/hooks.json");

    // The arguments start with the word after "hooks", just as those for doctor start with the
    // word after "doctor".
    EXPECT_EQ(SetupCommands::hooksInstall({"install", "codex"}, context({hooksEntry()}, off), out, err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "Codex: installed " + settings +
                             ".\n"
                             "Codex: Review the Glimagents hooks in Codex.\n"
                             "Note: After setup, review the hooks in Codex.\n");
    EXPECT_TRUE(fs::exists(settings));

    // Switched off, it is no harness the fix looks at.
    std::ostringstream fixOut, fixErr;
    EXPECT_EQ(SetupCommands::doctor({"--fix", "codex"}, context({hooksEntry()}, off), fixOut, fixErr), 2);
    EXPECT_EQ(fixErr.str(), "glim: no enabled harness matched codex\n");
}

TEST_F(SetupCommandsTest, DoctorInstallsWhatIsStaleAndEndsWithAVerdict) {
    // Without this folder the fix would leave Codex alone and install nothing.
    fs::create_directories(home_.path(".codex"));
    std::ostringstream out, err;
    EXPECT_EQ(SetupCommands::doctor({"--fix"}, context({hooksEntry()}, Configuration{}), out, err), 1);
    const std::string settings = home_.path(".codex/hooks.json");
    EXPECT_EQ(out.str(), "Codex: installed " + settings +
                             ".\n"
                             "Codex: Review the Glimagents hooks in Codex.\n"
                             "Note: After setup, review the hooks in Codex.\n"
                             "Codex: blind: Review the Glimagents hooks in Codex.\n");

    // Nothing is stale the second time: the verdict alone.
    std::ostringstream again, againErr;
    // The context is built anew, so the only thing carried over from the first run is what it
    // wrote in the home. With nothing to install, the review line and the note are left out too.
    EXPECT_EQ(SetupCommands::doctor({"--fix"}, context({hooksEntry()}, Configuration{}), again, againErr), 1);
    EXPECT_EQ(again.str(), "Codex: blind: Review the Glimagents hooks in Codex.\n");
}

// Advice for after setup follows only a setup that happened; a file that could not be read is said
// to have been left as it is, not to be stale.
TEST_F(SetupCommandsTest, AnInstallThatFailsOnAnUnreadableFileGivesNoAfterSetupAdvice) {
    fs::create_directories(home_.path(".codex"));
    const std::string settings = home_.path(".codex/hooks.json");
    // The opening brace is never closed and the key has no quotes, so this cannot be parsed as
    // JSON.
    std::ofstream(settings) << "{not json";
    const std::string failure = "Codex: setup stopped: Left " + settings +
                                " unchanged. Check that the file is a valid JSON object, then retry setup.\n";

    std::ostringstream out, err;
    EXPECT_EQ(
        SetupCommands::hooksInstall({"install", "codex"}, context({hooksEntry()}, Configuration{}), out, err),
        1);
    // The whole output is compared, so a note or a review line after the failure would show up
    // here.
    EXPECT_EQ(out.str(), failure);

    std::ostringstream fixOut, fixErr;
    // The fix prints the same failure and then adds a verdict, which hooks install does not give.
    EXPECT_EQ(SetupCommands::doctor({"--fix"}, context({hooksEntry()}, Configuration{}), fixOut, fixErr), 1);
    EXPECT_EQ(fixOut.str(), failure + "Codex: needs repair: " + settings +
                                " cannot be read, so setup leaves it as it is; once it can, run `glim doctor "
                                "--fix codex`.\n");
}

TEST_F(SetupCommandsTest, DoctorLeavesAHarnessThatIsNotOnThisComputerAloneAndHooksInstallStillWrites) {
    const std::string settings = home_.path(".codex/hooks.json");
    // The fix treats a missing harness the same whether it is named or not, and it is no failure:
    // the status is 0.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--fix"}, std::vector<std::string>{"--fix", "codex"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(SetupCommands::doctor(arguments, context({hooksEntry()}, Configuration{}), out, err), 0);
        EXPECT_EQ(out.str(),
                  "Codex: not installed on this computer, so it was left alone. To set it up anyway, run "
                  "`glim hooks install codex`.\n");
        EXPECT_EQ(err.str(), "");
        // Checked in each pass, because a folder left by the first would make the harness count as
        // present in the second.
        EXPECT_FALSE(fs::exists(home_.path(".codex")));
    }

    std::ostringstream out, err;
    EXPECT_EQ(
        SetupCommands::hooksInstall({"install", "codex"}, context({hooksEntry()}, Configuration{}), out, err),
        0);
    // The install made the .codex folder itself, since nothing in this test created it.
    EXPECT_TRUE(fs::exists(settings));
}

}  // namespace
}  // namespace glim::adapters
