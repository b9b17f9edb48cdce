#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimHookTransport/Decision/HookDialectNamed.hpp"
#include "GlimHookTransport/Relay/HookRelay.hpp"
#include "GlimHookTransport/Relay/StatusLineRelay.hpp"
#include "GlimSystem/Crash/CrashReportWriter.hpp"
#include "glim/SetupLauncher.hpp"

namespace {

// Exit status 2 blocks a harness's hook, so no path a hook can reach ends with it; only
// `doctor`, which people run, keeps its own code 2 for wrong arguments.
constexpr int failure = 1;

int report(const std::string& message) {
    std::cerr << "glim: " << message << '\n';
    return failure;
}

int hookRelay(const std::string& spool, const std::optional<std::string>& socket,
              const std::optional<std::string>& dialect) {
    glim::hooks::ReplyOutput output{.fd = STDOUT_FILENO};
    try {
        glim::hooks::HookRelay::run(spool, socket, STDIN_FILENO, output,
                                    glim::hooks::hookDialectNamed(dialect.value_or(std::string())),
                                    glim::hooks::RelayProcess::current());
        return 0;
    } catch (const std::exception& error) {
        report(error.what());
        // The harness keeps a printed decision only when the run ends well; a failed record
        // must not cost it the decision.
        return output.wroteReply ? 0 : failure;
    }
}

int statusLineRelay(const std::string& spool, const std::optional<std::string>& passthrough) {
    const std::int32_t status = glim::hooks::StatusLineRelay::run(
        spool, passthrough, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, glim::hooks::RelayProcess::current());
    return static_cast<int>(status);
}

// The state directory's "crashes" folder as the application computes it, from the environment
// alone: the password database (for a home or a "~") is out of reach of a static program, and
// a location that needs it gets no crash reports.
std::optional<std::string> crashReportDirectory() {
    const auto absolute = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] != '/') return std::nullopt;
        return std::string(value);
    };
    const std::string edition(glim::directoryName(glim::currentAppEdition()));
    if (const char* state = std::getenv("GLIMAGENTS_STATE_DIR"); state != nullptr && *state != '\0') {
        if (state[0] != '/') return std::nullopt;
        return std::string(state) + "/crashes";
    }
    if (const auto root = absolute("XDG_STATE_HOME")) return *root + "/" + edition + "/crashes";
    if (const auto home = absolute("HOME")) return *home + "/.local/state/" + edition + "/crashes";
    return std::nullopt;
}

// A crash leaves a report there only while the application keeps the folder, that is while
// crash reports are on; without it nothing is written.
void installCrashReportWriter() {
    const auto directory = crashReportDirectory();
    if (!directory) return;
    glim::sys::CrashReportWriter::install(
        {.directory = *directory,
         .programName = "glim",
         .appIdentifier = std::string(glim::toString(glim::currentAppEdition()))});
}

struct RelayArguments {
    std::string spool;
    std::optional<std::string> socket;
    std::optional<std::string> dialect;
};

// A hook's command line as the installers write it: `hook-relay` and its options, each once, as
// `--name value` or `--name=value`. Building the whole command tree cost a hook more than its
// own work, so such a line is read here; any other goes to the full parser, which answers it as
// it always did.
std::optional<RelayArguments> plainHookRelay(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != "hook-relay") return std::nullopt;
    RelayArguments relay;
    bool hasSpool = false;
    for (int index = 2; index < argc; ++index) {
        std::string_view name = argv[index];
        std::string_view value;
        if (const std::size_t equals = name.find('=');
            name.starts_with("--") && equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (index + 1 < argc) {
            value = argv[++index];
        } else {
            return std::nullopt;
        }
        if (value.empty() || value.starts_with('-')) return std::nullopt;
        if (name == "--spool" && !hasSpool) {
            relay.spool = value;
            hasSpool = true;
        } else if (name == "--socket" && !relay.socket) {
            relay.socket = std::string(value);
        } else if (name == "--dialect" && !relay.dialect) {
            relay.dialect = std::string(value);
        } else {
            return std::nullopt;
        }
    }
    if (!hasSpool) return std::nullopt;
    return relay;
}

}  // namespace

int main(int argc, char** argv) {
    installCrashReportWriter();
    // A harness that stops reading must not end the relay before its record is written.
    std::signal(SIGPIPE, SIG_IGN);
    if (const std::optional<RelayArguments> relay = plainHookRelay(argc, argv))
        return hookRelay(relay->spool, relay->socket, relay->dialect);

    CLI::App app{
        "glim is the helper of Glimagents: the hooks and status line of each coding-agent harness "
        "run it to report their sessions to the Glimagents application and to wait for its "
        "decisions on permission requests."};
    app.name("glim");
    app.set_version_flag("--version", "glim " GLIM_VERSION);
    app.require_subcommand(1);

    std::string spool;
    std::optional<std::string> socket;
    std::optional<std::string> dialect;
    CLI::App* hook = app.add_subcommand(
        "hook-relay", "Relay one hook event (read from standard input) to the spool or the decision socket");
    hook->add_option("--spool", spool, "The harness's spool file")->required();
    hook->add_option("--socket", socket, "The harness's decision socket");
    hook->add_option("--dialect", dialect, "The harness's hook dialect");

    std::optional<std::string> passthrough;
    CLI::App* status = app.add_subcommand(
        "statusline-relay", "Record the status line (read from standard input) and run the wrapped command");
    status->add_option("--spool", spool, "The harness's spool file")->required();
    status->add_option("--passthrough-base64", passthrough, "The wrapped status-line command, in Base64");

    CLI::App* hooks = app.add_subcommand("hooks", "Install a harness's hooks: glim hooks install <harness>");
    hooks->prefix_command();
    CLI::App* doctor =
        app.add_subcommand("doctor",
                           "Report on each harness's integration (glim doctor), or install what "
                           "is missing or stale and repair it: glim doctor --fix [harness]");
    doctor->prefix_command();
    CLI::App* supervise = app.add_subcommand(
        "supervise",
        "Ask the running Glimagents to watch a session: glim supervise status | assign <harness>:<session> "
        "--watcher <harness> [--allow-pair] [--yes] | stop <harness>:<session>");
    supervise->prefix_command();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        return report(error.what());
    }

    try {
        if (hook->parsed()) return hookRelay(spool, socket, dialect);
        if (hooks->parsed()) return glim::tool::runSetupCommand("hooks", hooks->remaining());
        if (doctor->parsed()) return glim::tool::runSetupCommand("doctor", doctor->remaining());
        if (supervise->parsed()) return glim::tool::runSetupCommand("supervise", supervise->remaining());
        return statusLineRelay(spool, passthrough);
    } catch (const std::exception& error) {
        return report(error.what());
    }
}
