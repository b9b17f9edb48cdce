#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GlimCore/Reporting/ReportingCollector.hpp"
#include "GlimCore/Reporting/ReportingInstall.hpp"
#include "GlimReporting/Consent/ReportingConsentState.hpp"
#include "GlimReporting/Sender/ReportingSender.hpp"
#include "GlimReporting/Upload/ReportingUploader.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::reporting {

// Turns consent into switches: owns the collector, the sender, the uploader and the crash
// scanner; feeds the collector, sends daily summaries every tick, tracks the installed
// version, uploads new crash reports at start and flushes at quit. Every call but shutdown and
// the destructor only schedules work on the controller's own queue; those two wait a bounded time.
class ReportingController {
public:
    struct Environment {
        std::string endpoint{};
        std::string stateDirectory{};
        ReportingInstall install{};
        // The context for an install identifier.
        std::function<ReportingContext(UUID)> context{};
        // Where our crash writer puts reports; made only while crash reports are on.
        std::string crashDirectory{};
        std::string appIdentifier{};
        std::optional<std::string> helperPath{};
        std::optional<std::string> appExecutablePath{};
        std::string home{};
        ReportingSender::Policy senderPolicy{};
        bool allowInsecureLoopback = false;
        double summaryInterval = 900;
        std::shared_ptr<Clock> clock{};
        bool purgeOwed = false;
        std::function<void(std::int64_t)> onPurged{};
    };

    ReportingController(ReportingConsentState consent, Environment environment);
    ReportingController(const ReportingController&) = delete;
    ReportingController& operator=(const ReportingController&) = delete;
    // Closes within `closeTimeout`: a queue held up longer closes once it is free.
    ~ReportingController();

    static constexpr double closeTimeout = 0.5;

    void start();
    void record(ReportingEvent event);
    void observe(AgentEvent event);
    void applyConsent(ReportingConsentState consent);
    // Events were lost: today's partial counts, and every summary of today and earlier, are
    // never sent.
    void markDayIncomplete();
    // Runs `work` on the queue with the context reports carry.
    void withContext(std::function<void(const ReportingContext&)> work);
    // Hands the last summaries to the sender and starts a send, waiting at most `timeout`.
    void shutdown(double timeout);

    // Blocks until the work scheduled before it, and what it handed the sender, has run.
    void barrier();

    ReportingUploader& uploader();

private:
    class Core;

    // Shared with the work on the queue, so a controller destroyed while that work is held up
    // leaves it to finish on its own.
    std::shared_ptr<Core> core_;
};

}  // namespace glim::reporting
