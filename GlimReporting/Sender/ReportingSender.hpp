#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Reporting/ReportingEvent.hpp"
#include "GlimReporting/Http/HttpClient.hpp"
#include "GlimSystem/Concurrency/SerialQueue.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::reporting {

// Carries usage records to the service's "v1/events": each event becomes one line of
// "pending.jsonl" in the state directory's "reporting" folder, and about once an hour the lines
// leave in batches. Lines on their way sit in an in-flight file, so what a quit or crash cut
// short is sent again by the next run (a batch may arrive twice). A 429 keeps its batch for the
// next send; every other outcome ends it. Switching off deletes everything queued; the marker
// "reporting-disabled" keeps anything from leaving until that deletion is complete.
//
// Every public call only schedules work on the sender's own queue, in call order.
class ReportingSender {
public:
    struct Policy {
        double sendInterval = 3600;
        double tickInterval = 900;
        double firstTickDelay = 120;
        std::size_t maxPendingEvents = 1000;
        std::size_t maxPendingBytes = 1'310'720;
        std::size_t maxBodiesPerSend = 20;
        double requestTimeout = 10;
        double resourceTimeout = 20;
    };

    struct Options {
        bool enabled = false;
        std::string endpoint{};
        ReportingContext context{};
        std::string stateDirectory{};
        Policy policy{};
        bool allowInsecureLoopback = false;
        std::shared_ptr<Clock> clock{};
        bool purgeOwed = false;
        std::int64_t purgeGeneration = 0;
        // Told the generation once owed files are gone; called on the sender's queue.
        std::function<void(std::int64_t)> onPurged{};
    };

    static constexpr const char* directoryName = "reporting";
    static constexpr const char* disabledMarkerName = "reporting-disabled";

    explicit ReportingSender(Options options);
    ReportingSender(const ReportingSender&) = delete;
    ReportingSender& operator=(const ReportingSender&) = delete;
    // Waits for scheduled file work, never for the network: transfers are cancelled.
    ~ReportingSender();

    void record(ReportingEvent event);
    // Resends in-flight files of earlier runs and starts the send timer.
    void start();
    // A send that ignores the send interval.
    void flush();
    void setEnabled(bool enabled, std::optional<std::int64_t> purgeGeneration);
    // Lines already queued keep the context they were written with.
    void updateContext(ReportingContext context);
    // Blocks until the work scheduled before it has run.
    void barrier();

private:
    struct Refused {
        std::uint64_t sequence = 0;
        std::vector<std::string> lines;
    };
    using BatchCompletion = std::function<void(std::optional<long> status, std::uint64_t sequence,
                                               const std::vector<std::string>& batch)>;

    void schedule(std::function<void()> work);
    void prepare(bool purgeOwed, bool enabled);
    void enable();
    void disable();
    bool purgeFiles();
    void finishCleanup();
    bool canSend();
    bool hasQueueFiles() const;
    void append(const ReportingEvent& event);
    void refuse(std::uint64_t sequence, std::vector<std::string> lines);
    void dropOldestRefused(std::size_t count);
    void persistRefused();
    std::size_t refusedLineCount() const;
    std::vector<std::string> refusedLines() const;
    std::size_t resendOrphans();
    void sendCycle(bool force);
    void releaseInflight(const std::string& file);
    bool isDue() const;
    void post(const std::vector<std::string>& batch, BatchCompletion completion);
    void returnToPending(std::vector<std::string> lines);
    std::optional<std::string> readCapped(const std::string& path) const;
    std::vector<std::string> validLines(const std::optional<std::string>& bytes) const;
    std::vector<std::string> inflightFiles() const;
    void runTimer(std::stop_token stop);

    const Policy policy_;
    const std::shared_ptr<Clock> clock_;
    const std::string eventsURL_;
    const bool endpointAllowed_;
    const std::string directory_;
    const std::string pendingPath_;
    const std::string lastSentPath_;
    const std::string retryPath_;
    const std::string markerPath_;

    // Touched only on the queue.
    bool enabled_ = false;
    ReportingContext context_;
    std::map<std::uint64_t, HttpClient::TransferID> inFlight_;  // by body sequence
    std::map<std::string, std::size_t> ownedFiles_;
    bool switchedOffThisRun_ = false;
    bool cleanupOwed_ = false;
    std::function<void(std::int64_t)> onPurged_;
    std::int64_t purgeGeneration_ = 0;
    std::vector<Refused> refused_;
    std::uint64_t nextSequence_ = 1;
    bool closed_ = false;
    std::optional<Task> timer_;

    // The queue outlives the client, so completions always find it; `closed_` turns away
    // whatever arrives once destruction began.
    SerialQueue queue_;
    HttpClient client_;
};

// "last-sent"'s text: the shortest form that reads back, with a decimal point.
std::string reportingTimeText(double seconds);

}  // namespace glim::reporting
