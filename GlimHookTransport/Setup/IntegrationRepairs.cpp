#include "GlimHookTransport/Setup/IntegrationRepairs.hpp"

#include <fmt/printf.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimSystem/Core/Describe.hpp"

namespace glim::hooks::IntegrationRepairs {

namespace {

constexpr const char* unknownError = "An unexpected error occurred.";

}  // namespace

std::optional<std::vector<IntegrationRepair>> repairs(const std::shared_ptr<HarnessAdapter>& adapter,
                                                      Seconds limit, const Clock& clock) {
    std::shared_ptr<IntegrationRepairing> repairing = adopted<IntegrationRepairing>(adapter);
    if (!repairing) return std::vector<IntegrationRepair>{};
    return firstOf(
        limit, [repairing](std::stop_token stopToken) { return repairing->integrationRepairs(stopToken); },
        clock);
}

Outcome perform(const IntegrationRepair& repair, Seconds limit, std::function<void()> whenFinished,
                const Clock& clock) {
    std::optional<Outcome> outcome = firstOf(
        limit,
        [perform = repair.perform, whenFinished = std::move(whenFinished)](std::stop_token stopToken) {
            Outcome result = Done{};
            try {
                if (!perform) throw Error("This repair cannot be carried out.");
                perform(stopToken);
            } catch (...) {
                result = Failed{std::current_exception()};
            }
            if (whenFinished) whenFinished();
            return result;
        },
        clock);
    return outcome ? *outcome : Outcome{TimedOut{}};
}

std::string describe(const std::exception& error) {
    if (const auto* adapterError = dynamic_cast<const AdapterError*>(&error)) {
        if (const auto* setup = std::get_if<AdapterError::SetupRequired>(&adapterError->errorCase()))
            return setup->detail;
    }
    const std::string text = error.what();
    return text.empty() ? unknownError : text;
}

std::string describe(const std::exception_ptr& error) {
    return sys::describe(error, unknownError, [](const std::exception& thrown) { return describe(thrown); });
}

std::string limitText(Seconds limit) {
    return fmt::sprintf("%g s", limit.count());
}

}  // namespace glim::hooks::IntegrationRepairs
