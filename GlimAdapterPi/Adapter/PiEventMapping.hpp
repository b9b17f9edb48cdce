#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterPi/Adapter/PiSessionBook.hpp"
#include "GlimAdapterPi/Files/PiSessionUsage.hpp"
#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimHookTransport/Decision/HookDecision.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::pi {

// Turns what the pi extension sends (spool records and held socket requests) into agent events,
// one item at a time on the adapter's intake. Session files are read for replies and usage; no
// lock is held meanwhile. Never fails: what it cannot map becomes an unknown event.
class PiEventMapping {
public:
    struct Surroundings {
        std::shared_ptr<Clock> clock = Clock::system();
        std::string sessionsRoot{};
        PiSessionUsage::ModelLists modelLists{};
        // Stands in for a payload without a working directory; empty: asked of the system.
        std::function<std::string()> currentDirectory{};
        hooks::SessionHostLookup hostLookup{};
    };

    PiEventMapping(std::shared_ptr<PiSessionBook> book, Surroundings surroundings);

    // The events of one item, stamped with the record's delivery, the event name as native kind and
    // the payload's host, followed by the assistant text that a held request interrupted.
    std::vector<AgentEvent> events(const hooks::HookSource::Item& item);
    // The events of one payload, before that stamping.
    std::vector<AgentEvent> mapPayload(const hooks::HookPayload& payload, Date time,
                                       const std::optional<std::string>& liveCorrelation);

    // The answer to a held settlement ask: deny with the hand-off prompt when the policy wants
    // one for the session, else defer.
    hooks::HookDecision settlementDecision(const hooks::HookPayload& payload) const;

    // Whether the classifier, judging the call a gate request asks about as the queue would, holds
    // it for the owner; what it does not hold is let go at once.
    bool holds(const hooks::HookPayload& payload, const RiskClassifier& classifier,
               const AdapterCapabilities& capabilities) const;

    static HarnessID harness();
    // pi's tools that only look at files and change nothing.
    static const std::vector<std::string>& readOnlyTools();

private:
    struct Events;

    std::string currentDirectory() const;
    void appendSettlement(Events& events, const hooks::HookPayload& payload);
    void appendTelemetry(Events& events, const hooks::HookPayload& payload);
    void appendSpoken(Events& events, const std::optional<OutputEntry>& entry);
    ApprovalRequest gateRequest(const hooks::HookPayload& payload, ApprovalID id, SessionID session,
                                Date requestedAt) const;
    void appendApproval(Events& events, const hooks::HookPayload& payload, const std::string& correlation);
    // Whether a call's ending settles a request this launch does not hold (`settled`), by the id
    // the request had; `ignored` leaves it alone.
    enum class Unheld { ignored, settled };
    void settleCall(Events& events, const hooks::HookPayload& payload, ApprovalResolution resolution,
                    Unheld unheld = Unheld::ignored);
    void settleSession(Events& events, ApprovalResolution resolution);
    std::vector<AgentEvent> gateOutput(const hooks::HookPayload& payload,
                                       const std::vector<AgentEvent>& events);

    std::shared_ptr<PiSessionBook> book_;
    Surroundings surroundings_;
};

}  // namespace glim::pi
