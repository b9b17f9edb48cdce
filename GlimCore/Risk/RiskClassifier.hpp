#pragma once

#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Risk/OperationRisk.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim {

// Decides whether a request's command or file targets are dangerous, and says why.
//
// Patterns are ICU regular expressions searched case-insensitively anywhere in the text; a
// command continued over several lines with backslashes is searched as the one line the shell
// sees. A pattern that does not compile matches nothing and is logged once as a warning. A search that runs
// out of time counts as a match: a check that cannot decide does not vouch for safety.
//
// An immutable value: copies share the compiled patterns, and one classifier may be used from
// many threads. Equality compares the pattern texts.
class RiskClassifier {
public:
    // One reason why something is risky.
    struct Finding {
        // The matching part of the command, or the file path as the request gave it.
        std::string matched;
        // Shown to the owner.
        std::string reason;
        // The file path as the request gave it; absent for command findings.
        std::optional<std::string> filePath{};
        // The file may hold secrets, so a preview of it must not show its values.
        bool hidesValues = false;

        bool operator==(const Finding&) const = default;
    };

    // The classification of one request.
    struct Assessment {
        OperationRisk risk = OperationRisk::unclassified;
        // The finding shown first.
        std::optional<Finding> finding{};
        // Absent when the file paths were not checked; empty when they were and nothing was found.
        std::optional<std::vector<Finding>> fileFindings{};

        bool operator==(const Assessment&) const = default;
    };

    // The built-in command patterns in the order they are tried; the pi extension embeds the
    // same list, so each must mean the same as a JavaScript expression with the "i" flag.
    static const std::vector<std::string>& defaultDestructivePatterns();
    // Reason per built-in pattern text.
    static const std::map<std::string, std::string, std::less<>>& patternReasons();

    // The built-in patterns and no configured paths.
    RiskClassifier();
    // Compiles every pattern now, once; the built-in ones are shared with every classifier.
    RiskClassifier(std::vector<std::string> destructivePatterns,
                   std::vector<std::string> extraDestructivePaths);

    // Tested against command texts, in this order.
    const std::vector<std::string>& destructivePatterns() const;
    // Tested against file paths: the configured destructive paths.
    const std::vector<std::string>& extraDestructivePaths() const;

    // The first destructive pattern found in the command, with the text it matched; else the first
    // secrets file its words name (shellFileUses), as a file finding with values hidden: a read's
    // "reads a secrets or credentials file", or a write's "writes a secrets or credentials file"
    // where output goes into the file or the command changes or removes it (a start-up file
    // counts only there). Relative paths get only the name checks.
    std::optional<Finding> commandFinding(std::string_view command) const;
    bool isDestructive(std::string_view command) const;

    // What a tool does with the paths it names.
    enum class Access { writes, reads };

    // The finding of one file path: secrets, version-control internals, the harness's
    // `protectedPatterns`, the configured paths, then whether every way to the file (the path
    // as written, where it resolves and every symbolic link on the way) stays inside the
    // repository. A relative path is taken from `workingDirectory`, else `repositoryRoot`;
    // with neither, only its name is checked. A read changes nothing, so of the names only a
    // secrets file counts (its values stay hidden), and the findings say "reads". A path may be a
    // search's glob ("src/**/.env*"): it names a secrets file when a name it may pick is one.
    std::optional<Finding> fileFindings(std::string_view filePath,
                                        const std::optional<sys::Url>& workingDirectory,
                                        const std::optional<sys::Url>& repositoryRoot,
                                        const std::vector<std::string>& protectedPatterns,
                                        Access access = Access::writes) const;

    // Classifies a request. Its file paths are checked when the adapter reports file paths or the
    // request says they were verified; a relative path is taken from `workingDirectory`, else
    // the request's own location; the paths of a tool the capabilities name as only reading are
    // checked as reads. Destructive on a command finding (the full operation is tried before the
    // shown one; what the command names is taken from the same directory as the paths, and only a shell
    // command's words, or those of an operation that names no tool, are judged), else on a file
    // finding of a tool that writes or a read of a secrets file, else when one-tap approval is withheld; a
    // read's other findings leave it unclassified, so they are shown while one tap still approves; otherwise
    // low when the paths were checked and unclassified when they were not. `capabilities` are those of the
    // adapter that reported the request, when known.
    Assessment assess(const ApprovalRequest& request, const std::optional<AdapterCapabilities>& capabilities,
                      const std::optional<sys::Url>& workingDirectory,
                      const std::optional<sys::Url>& repositoryRoot) const;
    // assess(…).risk, without touching the file system once the command alone decides.
    OperationRisk risk(const ApprovalRequest& request, const std::optional<AdapterCapabilities>& capabilities,
                       const std::optional<sys::Url>& workingDirectory,
                       const std::optional<sys::Url>& repositoryRoot) const;

    bool operator==(const RiskClassifier& other) const;

private:
    struct Patterns;

    // Relative paths the command names are taken from `workingDirectory` when it is given; the
    // secrets paths its words name are judged only when `judgesWords`.
    std::optional<Finding> commandFinding(std::string_view command,
                                          const std::optional<sys::Url>& workingDirectory,
                                          bool judgesWords) const;
    std::optional<Finding> requestCommandFinding(const ApprovalRequest& request,
                                                 const std::optional<sys::Url>& workingDirectory) const;
    // Absent when the request's file paths are not to be checked.
    std::optional<std::vector<Finding>> requestFileFindings(
        const ApprovalRequest& request, const std::optional<AdapterCapabilities>& capabilities,
        const std::optional<sys::Url>& workingDirectory, const std::optional<sys::Url>& repositoryRoot) const;

    std::shared_ptr<const Patterns> patterns_;
};

}  // namespace glim
