#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimHookTransport/Setup/IntegrationRepair.hpp"
#include "GlimHookTransport/Setup/IntegrationRepairs.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"

// The work behind `glim doctor --fix [harness]`: for every enabled harness, or the one named, install
// whatever relay wiring is missing or stale, perform the repairs the adapters offer, and end with a
// verdict per harness from a fresh audit. Every wait on a harness is bounded (IntegrationRepairs), so
// the run always ends; work cut off may still finish in the background, unobserved.
namespace glim::hooks::IntegrationFix {

// One line of the report, in the order produced.
struct Step {
    // A target's setup note, shown before it is installed.
    struct Note {
        std::string text;
        bool operator==(const Note&) const = default;
    };
    struct Installed {
        IntegrationSetup::Outcome outcome;
        bool operator==(const Installed&) const = default;
    };
    // Performed and finished without error.
    struct Repaired {
        IntegrationRepair repair;
    };
    // Not carried out, with why.
    struct Unrepaired {
        IntegrationRepair repair;
        std::string reason;
    };
    // The final state of one harness; `installed` says whether it is on this computer, none when
    // its adapter cannot tell. A harness that is not (false) was left alone.
    struct Verdict {
        HarnessID id;
        std::string name;
        IntegrationSetup::Watch watch;
        std::optional<bool> installed;
        bool operator==(const Verdict&) const = default;
    };

    std::variant<Note, Installed, Repaired, Unrepaired, Verdict> value;
};

struct Result {
    std::vector<Step> steps{};
    // No failed install, no unrepaired step, and every verdict watched or of a harness that is not
    // on this computer.
    bool succeeded = false;
};

// Why the fix does not start.
class Refusal : public Error {
public:
    // The offending argument; empty when none was given.
    struct Usage {
        std::string argument;
        bool operator==(const Usage&) const = default;
    };
    struct UnknownHarness {
        std::string identifier;
        bool operator==(const UnknownHarness&) const = default;
    };
    // This launch has no relay it can vouch for; the helper it expected, when it is a bundle.
    struct NoRelay {
        std::optional<std::string> expectedHelper;
        bool operator==(const NoRelay&) const = default;
    };
    // This launch's helper is there but fails the trust check; `distrust` names the file or folder
    // that failed (RelayExecutable::helperDistrust).
    struct UntrustedHelper {
        std::string helper;
        std::string distrust;
        bool operator==(const UntrustedHelper&) const = default;
    };
    using Case = std::variant<Usage, UnknownHarness, NoRelay, UntrustedHelper>;

    explicit Refusal(Case refusal);

    const Case& refusal() const { return case_; }
    // The sentence printed, as description() gives it.
    static std::string message(const Case& refusal);
    // 2 for wrong arguments and an unknown harness, 1 without a relay or with an untrusted helper.
    int exitCode() const;

    bool operator==(const Refusal& other) const { return case_ == other.case_; }

private:
    Case case_;
};

// Reads the arguments after `doctor`: exactly "--fix", optionally followed by one harness identifier
// that does not start with "-". Gives that identifier, or none; throws Refusal (usage) naming the
// first offending argument.
std::optional<std::string> parseArguments(const std::vector<std::string>& arguments);

// The first that applies: no relay (noRelay, with the expected helper's path when there is one); a
// harness no adapter has (unknownHarness); else none.
std::optional<Refusal> refusal(const std::optional<sys::Url>& relay,
                               const std::optional<sys::Url>& expectedHelper,
                               const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                               const std::optional<std::string>& harness);

// The fix itself over the enabled adapters (or the one named), with this launch's relay and the
// backups folder for plugins. An adapter whose harness is not on this computer
// (IntegrationSetup::isHarnessPresent false) gets only its verdict: nothing is installed or
// repaired for it. Repair checks are bounded by `checkLimit` and each repair by
// `repairLimit`, on `clock`. Never throws.
Result run(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
           const std::optional<std::string>& harness, const sys::Url& relay, const sys::Url& backupsFolder,
           IntegrationRepairs::Seconds checkLimit = IntegrationRepairs::checkLimit,
           IntegrationRepairs::Seconds repairLimit = IntegrationRepairs::repairLimit,
           const std::shared_ptr<const Clock>& clock = Clock::system());

}  // namespace glim::hooks::IntegrationFix
