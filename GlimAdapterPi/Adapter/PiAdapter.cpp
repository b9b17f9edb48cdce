/*
 * Connects pi to the rest of the program through a generated extension, a spool and an optional
 * decision socket. start() runs one intake task that pulls items from the hook source, passes each
 * through itemEvents and yields the resulting events to the returned stream. Some requests are
 * answered on the spot; a held approval goes out as an event and is answered later by
 * resolveApproval, which finds its correlation in the session book shared with the event mapping.
 * The paths in the settings serve both the source and the rendered extension, so the two sides
 * meet at the same place. An adapter can be started only once.
 */
#include "GlimAdapterPi/Adapter/PiAdapter.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "GlimAdapterPi/Extension/PiExtensionSource.hpp"
#include "GlimAdapterPi/Recovery/PiInterrupt.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/ExtensionInstaller.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Text/Regex.hpp"

namespace glim::pi {
namespace {

// Only a denial carries its reason on; every other alternative of the decision becomes a plain
// allow.
hooks::HookDecision hookDecision(const ApprovalDecision& decision) {
    if (const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value))
        return hooks::HookDecision::deny(deny->reason);
    return hooks::HookDecision::allow();
}

}  // namespace

// Shared ownership is needed before start() is called: without it weak_from_this() gives an empty
// pointer, and the intake task would quit at its first item.
std::shared_ptr<PiAdapter> PiAdapter::make(const Configuration& configuration, const Environment& environment,
                                           std::shared_ptr<Clock> clock,
                                           hooks::SessionHostLookup hostLookup) {
    return std::make_shared<PiAdapter>(configuration, environment, std::move(clock), std::move(hostLookup));
}

// Members are initialised in the order the class declares them, not the order written here.
// source_ reads settings_ and clock_, so both must stay declared before it. A null clock is
// replaced by the system clock, and without the decision channel the source gets no socket path.
PiAdapter::PiAdapter(const Configuration& configuration, const Environment& environment,
                     std::shared_ptr<Clock> clock, hooks::SessionHostLookup hostLookup)
    : configuration_(configuration),
      classifier_(configuration.riskClassifier()),
      settings_(PiSettings::read(configuration, environment)),
      environment_(environment),
      clock_(clock ? std::move(clock) : Clock::system()),
      source_(std::make_unique<hooks::HookSource>(
          settings_.spoolPath, settings_.decisionChannel ? std::optional(settings_.socketPath) : std::nullopt,
          settings_.replayWindowSeconds, clock_)),
      book_(std::make_shared<PiSessionBook>()),
      explainModel_(PiModel::configured(environment)) {
    // The mapping gets the same book that resolveApproval and setCompletionHandoffPolicy use, so
    // both sides see one state.
    mapping_ = std::make_unique<PiEventMapping>(
        book_, PiEventMapping::Surroundings{.clock = clock_,
                                            .sessionsRoot = settings_.sessionsRoot,
                                            .modelLists = {.storePath = settings_.modelStorePath,
                                                           .modelsPath = settings_.modelsPath()},
                                            .hostLookup = std::move(hostLookup)});
}

// With shared ownership, the weak pointers held by the intake task and the termination handler can
// no longer be locked by now, so neither can start new work on the adapter. The task handle is
// dropped first, while the other members still exist.
PiAdapter::~PiAdapter() {
    std::lock_guard lock(taskMutex_);
    intake_.reset();
}

HarnessID PiAdapter::harnessID() {
    return PiEventMapping::harness();
}

HarnessIdentity PiAdapter::piIdentity() {
    return HarnessIdentity{harnessID(), "pi", SpriteVariantID{"pi"}, "#8a6fc0"};
}

// The first pattern covers .pi/settings.json, .pi/agent/settings.json and whatever lies below an
// extensions folder, globally or in a project. Its ending demands a slash or the end of the path,
// so .pi/settings.json.bak does not match. The second is escaped and anchored, so the dots in the
// extension path are literal and only that exact file matches.
std::vector<std::string> PiAdapter::protectedPatterns(const std::string& extensionPath) {
    return {R"((^|/)\.pi/(agent/)?(settings\.json|extensions)(/|$))",
            "^" + sys::Regex::escaped(sys::standardizePath(extensionPath)) + "$"};
}

HarnessIdentity PiAdapter::identity() const {
    return piIdentity();
}

// Resolving approvals and requesting handoffs depend on the decision channel, and explaining
// scripts on a model found at construction; the rest is fixed. itemEvents also hands this result
// to the mapping when it decides whether a request is held, so a change here can alter which calls
// wait.
AdapterCapabilities PiAdapter::capabilities() const {
    const bool channel = settings_.decisionChannel;
    AdapterCapabilities capabilities;
    capabilities.resolvesApprovals = channel;
    if (channel) capabilities.resolutionMechanism = ResolutionMechanism::hookDecision;
    capabilities.reportsApprovalRequests = true;
    capabilities.reportsToolCalls = true;
    capabilities.reportsToolOutcomes = true;
    capabilities.reportsFilePaths = true;
    capabilities.reportsShellApprovalCommands = true;
    capabilities.protectedFilePathPatterns = protectedPatterns(settings_.extensionPath);
    capabilities.readOnlyToolNames = PiEventMapping::readOnlyTools();
    capabilities.reportsErrors = true;
    capabilities.reportsTokenUsage = true;
    capabilities.reportsContextCompaction = true;
    capabilities.reportsAssistantOutput = true;
    capabilities.reportsResumeCommand = true;
    capabilities.timingFidelity = TimingFidelity::realtime;
    capabilities.deliversDecisionReason = true;
    capabilities.requestsCompletionHandoffs = channel;
    capabilities.explainsScripts = explainModel_.has_value();
    capabilities.interruptsTurns = true;
    capabilities.supervisable = true;
    return capabilities;
}

ExecutableLocator::Resolution PiAdapter::executableResolution() const {
    return ExecutableLocator::resolve("pi", settings_.executableOverride, {}, environment_);
}

// A settings problem is only added to the detail text; it does not turn an available adapter into
// an unavailable one.
AdapterAvailability PiAdapter::availability(std::stop_token) {
    AdapterAvailability availability = toolAvailability();
    if (settings_.settingsProblem) availability.detail += "; " + *settings_.settingsProblem;
    return availability;
}

// A found executable is judged by the state of the extension alone. The spool decides only when no
// executable was found, because events can still arrive through it.
AdapterAvailability PiAdapter::toolAvailability() {
    const ExecutableLocator::Resolution resolution = executableResolution();
    const std::string& spool = settings_.spoolPath;
    const bool spoolExists = sys::existsThroughLinks(spool);
    const auto extensionDetail = [&](const sys::Url& url, const std::string& suffix) {
        std::string expected;
        // Rendering throws when a path or pattern is not UTF-8. That is reported as an extension
        // that is not installed, so the availability check itself does not throw.
        try {
            expected = extensionSource();
        } catch (const std::exception&) {
            return AdapterAvailability::unavailable(
                "pi found, but the glim extension is not installed. Run `glim hooks install pi`.");
        }
        // The expected text is rendered from the spool and socket paths, the destructive patterns
        // and the gate timeout, so changing one of these settings changes what the installed file
        // is compared with.
        switch (hooks::ExtensionInstaller::status(expected, extensionURL())) {
            case hooks::GeneratedIntegrationStatus::missing:
                return AdapterAvailability::unavailable(
                    "pi found, but the glim extension is not installed. Run `glim hooks install pi`.");
            case hooks::GeneratedIntegrationStatus::outdated:
                return AdapterAvailability::unavailable(
                    "pi found, but the glim extension needs repair. Run `glim hooks install pi`.");
            case hooks::GeneratedIntegrationStatus::current:
                break;
        }
        return AdapterAvailability::available("pi at " + hooks::HookInstaller::argumentPath(url) + suffix +
                                              "; extension installed; spool " + spool);
    };
    if (const auto* overridden = std::get_if<ExecutableLocator::Overridden>(&resolution))
        return extensionDetail(overridden->url, " (piExecutable override)");
    if (const auto* discovered = std::get_if<ExecutableLocator::Discovered>(&resolution))
        return extensionDetail(discovered->url, "");
    // An override that points nowhere gets its own answer, so the user learns that the setting is
    // wrong instead of reading that pi was not found.
    if (const auto* missing = std::get_if<ExecutableLocator::OverrideMissing>(&resolution)) {
        if (spoolExists) {
            return AdapterAvailability::available(
                "extension spool present; piExecutable override points at " +
                hooks::HookInstaller::argumentPath(missing->url) + ", but nothing executable is there");
        }
        return AdapterAvailability::unavailable("piExecutable override points at " +
                                                hooks::HookInstaller::argumentPath(missing->url) +
                                                ", but nothing executable is there; no spool at " + spool);
    }
    if (spoolExists) {
        return AdapterAvailability::available(
            "extension spool present — events arrive even though no pi executable is findable from here");
    }
    // Session logs show that pi has been used here, so the message suggests the setup steps; the
    // adapter is unavailable either way.
    if (sys::existsThroughLinks(settings_.sessionsRoot)) {
        return AdapterAvailability::unavailable(
            "pi has session logs at " + settings_.sessionsRoot +
            " but its executable was not found (searched PATH and known install directories) and there is no "
            "spool. "
            "Run `glim hooks install pi`, or set adapterSettings.pi.piExecutable.");
    }
    return AdapterAvailability::unavailable(
        "no pi executable found (searched PATH and known install directories) and no spool at " + spool);
}

std::vector<SessionInfo> PiAdapter::existingSessions(std::stop_token) {
    return {};
}

// The check, the start of the source and the storing of the task happen under one lock, so two
// simultaneous calls cannot both start the source. If the source throws, intake_ is still empty
// and the adapter does not count as started. stop() does not clear intake_, so a start after a
// stop throws.
AsyncStream<AgentEvent>::Stream PiAdapter::start(std::stop_token) {
    auto [stream, continuation] = AsyncStream<AgentEvent>::make();
    const std::weak_ptr<PiAdapter> weak = weak_from_this();
    {
        std::lock_guard lock(taskMutex_);
        if (intake_) throw Error("The pi adapter was already started.");
        auto items = std::make_shared<hooks::HookSource::Items>(source_->start());
        intake_.emplace([weak, items, continuation](std::stop_token stop) {
            while (std::optional<hooks::HookSource::Item> item = items->next(stop)) {
                // The strong pointer lives for one item only. While the task waits in next() it
                // does not keep the adapter alive, and once the adapter is gone the loop ends and
                // the stream is finished.
                std::shared_ptr<PiAdapter> self = weak.lock();
                if (!self) break;
                for (AgentEvent& event : self->itemEvents(*item)) continuation.yield(std::move(event));
            }
            continuation.finish();
        });
    }
    // Registered after the lock is released, because the handler takes the same non-recursive
    // mutex and would deadlock if it were called during registration. It cancels the task but
    // leaves the handle in place.
    continuation.onTermination([weak](Termination) {
        if (std::shared_ptr<PiAdapter> self = weak.lock()) {
            std::lock_guard lock(self->taskMutex_);
            if (self->intake_) self->intake_->cancel();
        }
    });
    return std::move(stream);
}

// Stops the source without touching the intake task, which finishes the stream once next() has no
// more items.
void PiAdapter::stop(std::stop_token) {
    source_->stop();
}

// Sorts an item into three paths: a settlement request is answered from the mapping and gives no
// events, a permission request that need not be held is allowed and gives none, and everything
// else becomes events.
std::vector<AgentEvent> PiAdapter::itemEvents(const hooks::HookSource::Item& item) {
    const auto* requested = std::get_if<hooks::HookSource::Item::Requested>(&item.value);
    if (requested && requested->request.payload.hookEventName == "agent_settled") {
        source_->respond(requested->request.correlationID,
                         mapping_->settlementDecision(requested->request.payload));
        return {};
    }
    // The extension asks about every call that may touch a secret; only what the classifier holds
    // waits for the owner, and the rest runs at once, never listed.
    if (requested && requested->request.payload.hookEventName == "permission_request" &&
        !mapping_->holds(requested->request.payload, classifier_, capabilities())) {
        source_->respond(requested->request.correlationID, hooks::HookDecision::allow());
        return {};
    }
    // A held permission request gets here without a reply. The extension's question stays open
    // until resolveApproval responds with the same correlation.
    return mapping_->events(item);
}

// The book entry is released only after the source has accepted the reply. An unknown request and
// a refused reply end in the same error, and in the second case the entry stays in the book.
void PiAdapter::resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                                std::stop_token) {
    const std::optional<std::string> correlation = book_->correlationOf(request.id);
    if (!correlation || !source_->respond(*correlation, hookDecision(decision)))
        throw AdapterError::requestNoLongerPending(request.id);
    book_->release(request.id);
}

void PiAdapter::answerInput(const InputRequest&, const InputAnswer&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(harnessID());
}

void PiAdapter::declineInput(const InputRequest&, const std::string&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(harnessID());
}

void PiAdapter::passThrough(const PendingRequest&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(harnessID());
}

void PiAdapter::setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) {
    book_->setPolicy(std::move(policy));
}

bool PiAdapter::resolvesRequests(const SessionID&) {
    return settings_.decisionChannel;
}

// This and interrupt() each build their own PiInterrupt from the same directory, timeout and
// clock. Nothing is remembered in the adapter between the two calls; the returned target is all
// that links them.
SessionInterruptTarget PiAdapter::interruptTarget(const SessionID& session, std::stop_token) {
    return PiInterrupt(PiSettings::recoveryDirectory(configuration_), PiInterrupt::defaultTimeout, clock_)
        .target(session);
}

void PiAdapter::interrupt(const SessionInterruptTarget& target, std::stop_token stopToken) {
    PiInterrupt(PiSettings::recoveryDirectory(configuration_), PiInterrupt::defaultTimeout, clock_)
        .interrupt(target, stopToken);
}

sys::Url PiAdapter::extensionURL() const {
    return fileLocation(settings_.extensionPath);
}

std::string PiAdapter::extensionSource() const {
    return PiExtensionSource::render(settings_.spoolPath, settings_.socketPath,
                                     classifier_.destructivePatterns(), settings_.gateTimeoutSeconds);
}

std::vector<sys::Url> PiAdapter::presencePaths() const {
    return {fileLocation(appendingPathComponent(settings_.agentDirectory, "sessions")),
            fileLocation(appendingPathComponent(settings_.agentDirectory, "settings.json")),
            fileLocation(appendingPathComponent(settings_.agentDirectory, "auth.json"))};
}

}  // namespace glim::pi
