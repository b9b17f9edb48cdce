/*
 * Runs the hook install and the doctor fix, and turns their results into printed lines and an exit
 * code. Both commands go through the same gates before anything is installed: arguments, home
 * folder, relay, configuration, registry, adapters. The work itself is done by the setup and fix
 * functions of the hooks namespace; what they return is a variant of outcomes or steps, which the
 * visitors here put into words. Failed installs are gathered before a fix is printed, so that a
 * later verdict does not advise what has just failed.
 */
#include "GlimAdapters/Commands/SetupCommands.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include <exception>
#include <map>
#include <optional>
#include <utility>

#include "GlimAdapters/Doctor/DoctorReport.hpp"
#include "GlimCore/Files/HomeFolderProblem.hpp"
#include "GlimHookTransport/Setup/HookTrust.hpp"
#include "GlimSystem/Files/PathInfo.hpp"

namespace glim::adapters::SetupCommands {

namespace {

using hooks::IntegrationFix::Refusal;
using hooks::IntegrationFix::Step;
using hooks::IntegrationSetup::BlindReason;
using hooks::IntegrationSetup::Outcome;
using hooks::IntegrationSetup::Watch;

// Joins several lambdas into one overload set for std::visit. An alternative that no lambda
// accepts is a compile error, so a new kind of step or outcome cannot be left without a text.
template <class... Cases>
struct Visitor : Cases... {
    using Cases::operator()...;
};

constexpr const char* hooksUsage = "usage: glim hooks install <harness>";

// What `glim hooks uninstall` is told: nothing takes hooks out, and how they come out by hand.
constexpr const char* noUninstall =
    "glim hooks can only install: glim hooks install <harness>. There is no uninstall: each install "
    "kept the harness's settings file as it was, beside it (settings.backup-<seconds>.json for "
    "settings.json). To take the hooks out, put that copy back, or delete the entries that run glim "
    "from the file.";

// Hands the code back so that a caller can report and leave in one return statement.
int refuse(std::ostream& err, const std::string& message, int code) {
    err << "glim: " << message << '\n';
    return code;
}

// A path that cannot even be examined counts as taken; the trust check then says why.
bool somethingAt(const std::string& path) {
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // something at the path.
    try {
        return sys::lstat(path).has_value();
    } catch (const std::exception&) {
        return true;
    }
}

// The refusal of a launch without a relay: the helper's failed trust check when it has one.
Refusal withoutRelay(const Context& context, const std::optional<std::string>& harness) {
    // The failed trust check comes first because it names the actual helper and reason. The
    // general refusal is dereferenced unchecked, which relies on refusal() giving a value whenever
    // it is passed no relay.
    if (context.untrustedHelper) return Refusal(*context.untrustedHelper);
    return *hooks::IntegrationFix::refusal(std::nullopt, context.expectedHelper, {}, harness);
}

// Takes an exception_ptr so that a catch-all handler can pass on whatever was thrown, whatever its
// type.
std::string describe(const std::exception_ptr& error) {
    return hooks::IntegrationRepairs::describe(error);
}

// The installs of this run that failed, by harness, with the file each left unread.
using FailedInstalls = std::map<std::string, std::optional<std::string>>;

// After an install of the harness failed in the same run, its failure line has said what is wrong
// and what to do, so the verdict gives the state alone: running the fix again would fail the same way.
std::string verdictLine(const Step::Verdict& verdict, const FailedInstalls& failedInstalls) {
    // Being in the map is what marks the failure; the mapped file may be empty, when the install
    // failed for another reason than an unread file.
    const auto failed = failedInstalls.find(verdict.id.rawValue);
    const bool installFailed = failed != failedInstalls.end();
    const std::string& id = verdict.id.rawValue;
    // Tested before the watch state, so a harness that is not on this computer is not described as
    // blind or in need of repair.
    if (verdict.installed == false)
        return verdict.name +
               ": not installed on this computer, so it was left alone. To set it up anyway, run "
               "`glim hooks install " +
               id + "`.";
    // For the id "codex" with stale wiring and no failed install, the line ends in "Run `glim
    // doctor --fix codex` again."; after a failed install without an unread file it stops at "its
    // wiring is stale."
    return verdict.name + ": " +
           std::visit(
               Visitor{
                   [](const Watch::Watched&) { return std::string("watched."); },
                   [&](const Watch::NeedsRepair&) {
                       // Its wiring may be whole: what the fix refused to read says nothing of it.
                       if (installFailed && failed->second)
                           return "needs repair: " +
                                  DoctorReport::unreadableSettingsAdvice(*failed->second, verdict.id) + ".";
                       if (installFailed) return std::string("needs repair: its wiring is stale.");
                       return "needs repair: its wiring is stale. Run `glim doctor --fix " + id + "` again.";
                   },
                   [&](const Watch::Blind& blind) {
                       // The reason is a variant of its own, hence the nested visit. Untrusted and
                       // disabled states bring their own text, which is printed unchanged whether
                       // or not an install failed.
                       return "blind: " +
                              std::visit(
                                  Visitor{
                                      [&](const BlindReason::NotHooked&) {
                                          if (installFailed) return std::string("nothing is installed.");
                                          return "nothing is installed. Run `glim hooks "
                                                 "install " +
                                                 id + "`.";
                                      },
                                      [&](const BlindReason::RelayMissing& missing) {
                                          if (installFailed)
                                              return "it calls a relay that no longer exists at " +
                                                     missing.installed + ".";
                                          return "it calls a relay that no longer exists at " +
                                                 missing.installed + ". Run `glim doctor --fix " + id + "`.";
                                      },
                                      [](const BlindReason::Untrusted& untrusted) { return untrusted.text; },
                                      [](const BlindReason::DisabledInHarness& disabled) {
                                          return disabled.text;
                                      },
                                  },
                                  blind.reason.value);
                   },
               },
               verdict.watch.value);
}

// The adapters that could be made, together with whether some could not. The two are independent:
// failed can be true while the list still holds usable adapters, and the caller decides if that
// ends the command.
struct Adapters {
    std::vector<std::shared_ptr<HarnessAdapter>> adapters;
    bool failed = false;
};

Adapters makeAdapters(const AdapterRegistry& registry, const Configuration& configuration,
                      std::ostream& err) {
    // Failures are printed here, at once, so callers only need to look at the flag and must not
    // report them a second time.
    AdapterRegistry::Built built = registry.makeAdapters(configuration);
    for (const AdapterRegistry::Failure& failure : built.failures)
        err << "glim: " << failure.harness.rawValue << ": " << failure.description() << '\n';
    return {std::move(built.adapters), !built.failures.empty()};
}

}  // namespace

std::optional<sys::Url> vouchedRelay(const hooks::RelayExecutable& launch) {
    if (!launch.relay) return std::nullopt;
    // The check works on the file path, while the caller gets the Url back as the launch gave it.
    // A relay that fails is treated like no relay at all; untrustedHelper() is what tells the two
    // apart.
    if (!hooks::RelayExecutable::isTrustedHelper(filePath(*launch.relay))) return std::nullopt;
    return launch.relay;
}

std::optional<hooks::IntegrationFix::Refusal::UntrustedHelper> untrustedHelper(
    const hooks::RelayExecutable& launch) {
    if (!launch.relay) return std::nullopt;
    const std::string helper = filePath(*launch.relay);
    // An absent helper is no trust failure. Returning none here lets withoutRelay() fall back to
    // the general refusal instead of blaming a file that does not exist.
    if (!somethingAt(helper)) return std::nullopt;
    std::optional<std::string> distrust = hooks::RelayExecutable::helperDistrust(helper);
    if (!distrust) return std::nullopt;
    return hooks::IntegrationFix::Refusal::UntrustedHelper{helper, std::move(*distrust)};
}

std::vector<std::string> lines(const Outcome& outcome) {
    return std::visit(
        Visitor{
            [&](const Outcome::Installed& installed) {
                // The sentence ends in the backup's path when a previous copy was kept, and
                // directly after the installed path otherwise.
                std::vector<std::string> result{
                    outcome.name + ": installed " + installed.path +
                    (installed.backup ? ", previous copy kept at " + *installed.backup + "." : ".")};
                // Of the trust states only a required review adds a second line; the others are
                // left out of the output.
                if (outcome.trust && std::holds_alternative<hooks::HookTrustReviewRequired>(*outcome.trust))
                    result.push_back(outcome.name + ": " + hooks::text(*outcome.trust));
                return result;
            },
            [&](const Outcome::Failed& failed) {
                // Not "not installed", which would read as the harness: setup stopped at the file.
                if (failed.unreadFile)
                    return std::vector<std::string>{outcome.name + ": setup stopped: " + failed.text};
                return std::vector<std::string>{outcome.name + ": not installed: " + failed.text};
            },
        },
        outcome.result);
}

// Only verdicts depend on the failed installs. An installed step wraps an ordinary outcome and
// reuses its lines, so an install reads the same under both commands.
std::vector<std::string> lines(const Step& step, const FailedInstalls& failedInstalls) {
    return std::visit(
        Visitor{
            [](const Step::Note& note) { return std::vector<std::string>{"Note: " + note.text}; },
            [](const Step::Installed& installed) { return lines(installed.outcome); },
            [](const Step::Repaired& repaired) {
                return std::vector<std::string>{"Repaired: " + repaired.repair.problem + " " +
                                                repaired.repair.action};
            },
            [](const Step::Unrepaired& unrepaired) {
                return std::vector<std::string>{"Not repaired: " + unrepaired.repair.problem + " " +
                                                unrepaired.reason};
            },
            [&](const Step::Verdict& verdict) {
                return std::vector<std::string>{verdictLine(verdict, failedInstalls)};
            },
        },
        step.value);
}

int hooksInstall(const std::vector<std::string>& arguments, const Context& context, std::ostream& out,
                 std::ostream& err) {
    // Exactly two words are accepted, and a second word starting with "-" is refused so that an
    // option is not taken for a harness name. Anything starting with "uninstall" gets the longer
    // explanation instead of the usage.
    if (arguments.size() != 2 || arguments[0] != "install" || arguments[1].empty() ||
        arguments[1].starts_with("-"))
        return refuse(err, !arguments.empty() && arguments[0] == "uninstall" ? noUninstall : hooksUsage, 1);
    const std::string& harness = arguments[1];
    if (const std::optional<std::string> refusal = homeFolderProblem()) return refuse(err, *refusal, 1);
    try {
        // Checked before the configuration is read, as nothing can be installed without a relay
        // for the hooks to call.
        if (!context.relay) return refuse(err, withoutRelay(context, harness).description(), 1);
        const Configuration configuration = context.loadConfiguration();
        const std::unique_ptr<AdapterRegistry> registry = context.makeRegistry();
        // Asked of the registry before adapters are made, so a mistyped name gets its own message
        // rather than an empty list of targets.
        if (!registry->identity(HarnessID{harness}))
            return refuse(err, Refusal::message(Refusal::UnknownHarness{harness}), 1);

        // Users are told to run this for a harness they have not switched on yet, so the
        // configuration's choice of harnesses is set aside for this one.
        Configuration only = configuration;
        // Only the copy is narrowed. The backups folder further down is still taken from the
        // configuration as loaded.
        only.enabledAdapters = {harness};
        only.disabledAdapters.clear();
        const Adapters made = makeAdapters(*registry, only, err);
        // The one adapter wanted is the one that failed, and makeAdapters() has already printed
        // why.
        if (made.failed) return 1;

        const std::vector<hooks::IntegrationSetup::Target> targets =
            hooks::IntegrationSetup::targets(made.adapters, HarnessID{harness});
        if (targets.empty())
            return refuse(err, harness + " has no hooks, extension or plugin to install.", 1);
        // Notes that do not depend on the result are printed ahead of the install, so they are
        // seen even if it fails.
        for (const hooks::IntegrationSetup::Target& target : targets) {
            if (std::optional<std::string> note = target.setupNote(); note && !target.noteFollowsSetup())
                out << "Note: " << *note << '\n';
        }
        bool succeeded = true;
        const std::vector<Outcome> outcomes = hooks::IntegrationSetup::install(
            targets, *context.relay, hooks::IntegrationSetup::backupsFolder(configuration), context.clock);
        // Outcomes are matched to targets by position, so install() has to return them in the
        // order of the targets, one for each.
        for (std::size_t index = 0; index < outcomes.size(); ++index) {
            // One failure decides the exit code but does not cut the output short: if the first of
            // two targets fails and the second succeeds, both are printed and the result is 1.
            succeeded = succeeded && outcomes[index].succeeded();
            for (const std::string& line : lines(outcomes[index])) out << line << '\n';
            // What to do after setup, only once there was one.
            if (std::optional<std::string> note = targets[index].setupNote();
                note && outcomes[index].succeeded() && targets[index].noteFollowsSetup())
                out << "Note: " << *note << '\n';
        }
        return succeeded ? 0 : 1;
    } catch (...) {
        return refuse(err, describe(std::current_exception()), 1);
    }
}

int doctor(const std::vector<std::string>& arguments, const Context& context, std::ostream& out,
           std::ostream& err) {
    if (arguments.empty()) return doctorReport(context, out, err);
    try {
        // Parsed before the home folder is examined, so wrong arguments are reported first. A
        // Refusal thrown inside this block keeps its own exit code through the handler below.
        const std::optional<std::string> harness = hooks::IntegrationFix::parseArguments(arguments);
        if (const std::optional<std::string> refusal = homeFolderProblem()) return refuse(err, *refusal, 1);
        if (!context.relay) throw withoutRelay(context, harness);
        const Configuration configuration = context.loadConfiguration();
        const std::unique_ptr<AdapterRegistry> registry = context.makeRegistry();
        const Adapters made = makeAdapters(*registry, configuration, err);
        // Asked again now that the adapters exist, since a named harness can only be checked
        // against them. It must stay ahead of run(), so that a refused command changes nothing.
        if (std::optional<Refusal> refusal =
                hooks::IntegrationFix::refusal(context.relay, context.expectedHelper, made.adapters, harness))
            return refuse(err, refusal->description(), refusal->exitCode());

        const hooks::IntegrationFix::Result result = hooks::IntegrationFix::run(
            made.adapters, harness, *context.relay, hooks::IntegrationSetup::backupsFolder(configuration),
            context.checkLimit, context.repairLimit, context.clock);
        if (result.steps.empty())
            out << "Nothing to fix: no enabled harness has hooks, an extension or a plugin.\n";
        FailedInstalls failedInstalls;
        // A separate pass before printing: the lines of a verdict depend on failures among all the
        // steps, and this way their order in the result does not matter.
        for (const Step& step : result.steps) {
            const auto* installed = std::get_if<Step::Installed>(&step.value);
            if (!installed) continue;
            if (const auto* failed = std::get_if<Outcome::Failed>(&installed->outcome.result))
                failedInstalls[installed->outcome.id.rawValue] = failed->unreadFile;
        }
        for (const Step& step : result.steps) {
            for (const std::string& line : lines(step, failedInstalls)) out << line << '\n';
        }
        out.flush();
        // Unlike the install, a fix goes on without the adapters that could not be made, but the
        // command then gives 1 even if every step succeeded.
        return result.succeeded && !made.failed ? 0 : 1;
    } catch (const Refusal& refusal) {
        // Must come before the catch-all, which would reduce every refusal to exit code 1.
        return refuse(err, refusal.description(), refusal.exitCode());
    } catch (...) {
        return refuse(err, describe(std::current_exception()), 1);
    }
}

}  // namespace glim::adapters::SetupCommands
