#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GlimCore/Reporting/ReportingCollector.hpp"
#include "GlimCore/Reporting/ReportingInstall.hpp"
#include "GlimReporting/Consent/ReportingConsentState.hpp"
#include "GlimReporting/Crashes/CrashReportScanner.hpp"
#include "GlimReporting/Sender/ReportingSender.hpp"
#include "GlimReporting/Upload/ReportingUploader.hpp"
#include "GlimSystem/Concurrency/SerialQueue.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::reporting {

// Turns consent into switches: owns the collector, the sender, the uploader and the crash
// scanner; feeds the collector, sends daily summaries every tick, tracks the installed
// version, uploads new crash reports at start and flushes at quit. Every call but shutdown
// only schedules work on the controller's own queue.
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
    ~ReportingController();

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

    ReportingUploader& uploader() { return uploader_; }

private:
    void schedule(std::function<void()> work);
    ReportingContext persistentContext();
    ReportingContext contextForUse();
    void tick();
    std::vector<ReportingEvent> dropIncompleteSummaries(std::vector<ReportingEvent> events) const;
    void send(std::vector<ReportingEvent> events);
    void trackVersion(bool recording);
    void forgetVersion();
    void uploadCrashes();
    void prepareCrashDirectory();
    void removeCrashDirectory();
    void runTimer(std::stop_token stop);

    const Environment environment_;
    const std::string reportingDirectory_;
    const std::string versionPath_;
    const bool hasEndpoint_;
    ReportingUploader uploader_;
    CrashReportScanner crashes_;

    // Touched only on the queue.
    bool usage_ = false;
    std::optional<Date> crashSince_{};
    std::int64_t purgeGeneration_ = 0;
    ReportingCollector collector_;
    std::optional<ReportingContext> context_{};
    std::unique_ptr<ReportingSender> sender_{};
    std::optional<Task> timer_{};
    std::optional<std::string> incompleteThroughDay_{};
    bool closed_ = false;

    SerialQueue queue_;
};

}  // namespace glim::reporting
