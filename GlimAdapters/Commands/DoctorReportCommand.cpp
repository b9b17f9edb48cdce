/*
 * Prints the doctor report and decides whether it is coloured. The adapters, the relay audit and
 * the style are prepared first on the calling thread, then one task per adapter computes its
 * section and hands it over through a shared slot. The calling thread collects the slots in
 * adapter order, so the output order does not depend on which task finishes first. A slot still
 * empty at the common deadline is replaced by a timeout notice.
 */
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GlimAdapters/Commands/SetupCommands.hpp"
#include "GlimAdapters/Doctor/DoctorReport.hpp"
#include "GlimCore/Files/HomeFolderProblem.hpp"
#include "GlimHookTransport/Setup/StateFolderProblem.hpp"
#include "GlimSystem/Concurrency/Task.hpp"

namespace glim::adapters::SetupCommands {

namespace {

// One section, filled by its own task.
struct Pending {
    std::mutex mutex;
    std::condition_variable ready;
    // Empty until the task has finished; an empty vector would mean a finished section with
    // nothing to print, which is not a timeout.
    std::optional<std::vector<std::string>> lines{};
};

std::vector<std::string> timedOut(const HarnessIdentity& identity, const DoctorReport::Style& style,
                                  std::chrono::milliseconds limit) {
    // Fractional seconds keep short limits readable: 10000 ms prints as "10 s", 1500 ms as "1.5
    // s".
    const double seconds = std::chrono::duration<double>(limit).count();
    return {
        fmt::format("{}--{} {}{}{} ({})", style.red, style.reset, style.bold,
                    DoctorReport::sanitize(identity.displayName), style.reset, identity.id.rawValue),
        fmt::format("   {}report timed out{} {}stopped waiting after {:g} s; run `glim doctor` again{}",
                    style.amber, style.reset, style.dim, seconds, style.reset),
    };
}

}  // namespace

bool wantsColour(bool isTerminal, const char* noColor, const char* term) {
    if (!isTerminal) return false;
    if (noColor && *noColor) return false;
    // An unset TERM does not rule colour out; only the exact text "dumb" does.
    return !(term && std::strcmp(term, "dumb") == 0);
}

int doctorReport(const Context& context, std::ostream& out, std::ostream& err) {
    const DoctorReport::Style& style =
        context.colour ? DoctorReport::Style::terminal() : DoctorReport::Style::plain();
    // Every location the report would name lies under "/" then, and every install it would advise
    // refuses.
    if (const std::optional<std::string> problem = homeFolderProblem()) {
        err << "glim: " << *problem << '\n';
        return 1;
    }
    std::vector<std::shared_ptr<HarnessAdapter>> adapters;
    Configuration configuration;
    try {
        configuration = context.loadConfiguration();
        // An adapter that cannot be made costs one error line and its section, not the report: the
        // others go on and the exit code stays 0.
        AdapterRegistry::Built built = context.makeRegistry()->makeAdapters(configuration);
        for (const AdapterRegistry::Failure& failure : built.failures)
            err << "glim: " << failure.harness.rawValue << ": " << failure.description() << '\n';
        adapters = std::move(built.adapters);
    } catch (const std::exception& error) {
        err << "glim: " << error.what() << '\n';
        return 1;
    }
    if (const auto problem = hooks::StateFolderProblem::of(configuration, adapters))
        out << DoctorReport::stateFolderLine(*problem, style) << "\n\n";
    // A missing relay is printed as part of the report rather than ending it, since the sections
    // can still be computed.
    if (!context.relay) {
        const hooks::IntegrationFix::Refusal refusal =
            context.untrustedHelper
                ? hooks::IntegrationFix::Refusal(*context.untrustedHelper)
                : *hooks::IntegrationFix::refusal(std::nullopt, context.expectedHelper, {}, std::nullopt);
        out << DoctorReport::sanitize(refusal.description()) << "\n\n";
    }
    const std::optional<sys::Url> relay = context.auditedRelay ? context.auditedRelay : context.relay;
    const std::vector<hooks::IntegrationSetup::AuditEntry> audit =
        relay ? hooks::IntegrationSetup::audit(hooks::IntegrationSetup::targets(adapters), *relay)
              : std::vector<hooks::IntegrationSetup::AuditEntry>{};
    // Without a relay this is an empty Url and the audit is empty too, so the sections still get
    // valid references.
    const sys::Url auditedRelay = relay.value_or(sys::Url{});

    std::vector<std::shared_ptr<Pending>> pending;
    std::vector<Task> tasks;
    for (const auto& adapter : adapters) {
        auto section = std::make_shared<Pending>();
        pending.push_back(section);
        // The slot and the adapter are captured as shared pointers, so the task co-owns both; the
        // rest is borrowed from this call.
        tasks.emplace_back([section, adapter, &audit, &auditedRelay, &style, &context](std::stop_token stop) {
            std::vector<std::string> lines = DoctorReport::section(adapter, auditedRelay, audit, style,
                                                                   context.checkLimit, stop, *context.clock);
            const std::lock_guard guard(section->mutex);
            section->lines = std::move(lines);
            section->ready.notify_all();
        });
    }
    // One deadline serves all sections: with a 10 s limit and three stuck adapters the wait is
    // about 10 s, not 30. Once it has passed, wait_until still tests the predicate, so a section
    // finished meanwhile is printed.
    const auto deadline = std::chrono::steady_clock::now() + context.sectionLimit;
    for (std::size_t index = 0; index < adapters.size(); ++index) {
        std::unique_lock guard(pending[index]->mutex);
        pending[index]->ready.wait_until(guard, deadline, [&] { return pending[index]->lines.has_value(); });
        // Copied under the lock, because a late task may still write its slot after the timeout
        // was decided.
        const std::vector<std::string> lines =
            pending[index]->lines ? *pending[index]->lines
                                  : timedOut(adapters[index]->identity(), style, context.sectionLimit);
        guard.unlock();
        if (index > 0) out << '\n';
        for (const std::string& line : lines) out << line << '\n';
    }
    out.flush();
    // Sections still running are asked to stop; their adapters give up on the stop token.
    for (Task& task : tasks) task.cancel();
    return 0;
}

}  // namespace glim::adapters::SetupCommands
