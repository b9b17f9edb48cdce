/*
 * Runs reporting as a series of small jobs on one serial queue, so consent, collector and sender
 * need no lock. Public calls pass through the controller to Core, which queues the work and checks
 * consent when the job runs, not when the call was made. Agent events go to the collector, whose
 * finished summaries go to the sender from a timer tick or at shutdown. Crash reports skip the
 * sender: start scans for them and hands them to the uploader. Each job holds a shared pointer to
 * Core, so Core can outlive the controller.
 */
#include "GlimReporting/Controller/ReportingController.hpp"

#include <unistd.h>

#include <filesystem>
#include <future>

#include "GlimCore/Reporting/ReportingFiles.hpp"
#include "GlimReporting/Crashes/CrashReportScanner.hpp"
#include "GlimSystem/Concurrency/SerialQueue.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Time/Seconds.hpp"

namespace glim::reporting {

// What the queue's work touches; private to the controller, so open within.
class ReportingController::Core : public std::enable_shared_from_this<Core> {
public:
    Core(ReportingConsentState consent, Environment environment);
    ~Core();

    void start();
    void record(ReportingEvent event);
    void observe(AgentEvent event);
    void applyConsent(ReportingConsentState consent);
    void markDayIncomplete();
    void withContext(std::function<void(const ReportingContext&)> work);
    void shutdown(double timeout);
    void barrier();
    // Queues the close; `closed` is stopped once it has run.
    void close(std::stop_source closed);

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

    // Declared first because the members below are built from it; versionPath_ and crashes_ also
    // need reportingDirectory_. Changing this order would read members before they are built.
    const Environment environment_;
    const std::string reportingDirectory_;
    const std::string versionPath_;
    const bool hasEndpoint_;
    ReportingUploader uploader_;
    CrashReportScanner crashes_;

    // Touched only on the queue.
    bool usage_ = false;
    // Set means crash reports are on; the value is the earliest crash time that may be reported.
    std::optional<Date> crashSince_{};
    std::int64_t purgeGeneration_ = 0;
    ReportingCollector collector_;
    // The context with the stored install identifier. Stays empty until a channel is on, and is
    // replaced when a channel is newly switched on.
    std::optional<ReportingContext> context_{};
    std::unique_ptr<ReportingSender> sender_{};
    std::optional<Task> timer_{};
    // Summaries of this day and of earlier days are dropped before sending.
    std::optional<std::string> incompleteThroughDay_{};
    // Once true, work taken through schedule is skipped, including jobs queued before the close
    // that come after it.
    bool closed_ = false;

    // Declared last, so it is built after and destroyed before the state its jobs touch.
    SerialQueue queue_;
};

// Core has to be owned by a shared_ptr, since close, schedule and barrier obtain an owning pointer
// from the object itself.
ReportingController::ReportingController(ReportingConsentState consent, Environment environment)
    : core_(std::make_shared<Core>(std::move(consent), std::move(environment))) {}

ReportingController::~ReportingController() {
    std::stop_source closed;
    core_->close(closed);
    const Clock& clock = *core_->environment_.clock;
    // The wait gives true when the deadline passes and false when the close has run and stopped
    // the token. On true the queued close still holds Core and finishes later.
    if (clock.waitUntil(clock.monotonic() + durationFromSeconds(closeTimeout), closed.get_token())) {
        sys::Log("reporting")
            .warning("Reporting did not close within {} s; it closes once its queue is free.", closeTimeout);
    }
}

void ReportingController::start() {
    core_->start();
}
void ReportingController::record(ReportingEvent event) {
    core_->record(std::move(event));
}
void ReportingController::observe(AgentEvent event) {
    core_->observe(std::move(event));
}
void ReportingController::applyConsent(ReportingConsentState consent) {
    core_->applyConsent(std::move(consent));
}
void ReportingController::markDayIncomplete() {
    core_->markDayIncomplete();
}
void ReportingController::withContext(std::function<void(const ReportingContext&)> work) {
    core_->withContext(std::move(work));
}
void ReportingController::shutdown(double timeout) {
    core_->shutdown(timeout);
}
void ReportingController::barrier() {
    core_->barrier();
}
// The reference points into Core, so it must not be kept beyond the controller's life. Calls made
// through it do not pass through the queue.
ReportingUploader& ReportingController::uploader() {
    return core_->uploader_;
}

ReportingController::Core::Core(ReportingConsentState consent, Environment environment)
    : environment_(std::move(environment)),
      reportingDirectory_(environment_.stateDirectory + "/" + ReportingSender::directoryName),
      versionPath_(reportingDirectory_ + "/last-version"),
      hasEndpoint_(HttpClient::allows(environment_.endpoint, environment_.allowInsecureLoopback)),
      uploader_(environment_.endpoint, environment_.allowInsecureLoopback),
      crashes_{environment_.crashDirectory, reportingDirectory_ + "/crash-reports.json",
               environment_.appIdentifier, environment_.helperPath, environment_.appExecutablePath},
      queue_("reporting.controller") {
    // Without a usable endpoint both channels start off, whatever the consent says. applyConsent
    // narrows in the same way, so the two must stay alike.
    const ReportingConsentState reachable = consent.reachable(hasEndpoint_);
    usage_ = reachable.usage;
    crashSince_ = reachable.crashSince;
    purgeGeneration_ = reachable.purgeGeneration;
}

// The last owner may be the queue's own work; the timer goes first, as its ticks use the queue.
ReportingController::Core::~Core() {
    timer_.reset();
    sender_.reset();
}

void ReportingController::Core::close(std::stop_source closed) {
    queue_.async([self = shared_from_this(), closed]() mutable {
        // Set before the teardown, in the same job, so no later job can see a missing sender and
        // create a new one.
        self->closed_ = true;
        self->timer_.reset();
        self->sender_.reset();
        closed.request_stop();
    });
}

// Queues work that may use a bare this: the job holds self for as long as work runs. closed_ is
// read inside the job because it belongs to the queue.
void ReportingController::Core::schedule(std::function<void()> work) {
    // None once the core is going: a last timer tick has nothing left to run on.
    const std::shared_ptr<Core> self = weak_from_this().lock();
    if (!self) return;
    queue_.async([self, work = std::move(work)] {
        if (!self->closed_) work();
    });
}

void ReportingController::Core::start() {
    schedule([this] {
        // The sender doubles as the mark that start has run, so a second start does nothing.
        if (sender_) return;
        // Made even with usage off, so a later applyConsent has a sender to switch on. Consent
        // applied before start is already in usage_ and purgeGeneration_.
        sender_ = std::make_unique<ReportingSender>(ReportingSender::Options{
            .enabled = usage_,
            .endpoint = environment_.endpoint,
            .context = contextForUse(),
            .stateDirectory = environment_.stateDirectory,
            .policy = environment_.senderPolicy,
            .allowInsecureLoopback = environment_.allowInsecureLoopback,
            .clock = environment_.clock,
            .purgeOwed = environment_.purgeOwed,
            .purgeGeneration = purgeGeneration_,
            .onPurged = environment_.onPurged,
        });
        collector_.setEnabled(usage_);
        sender_->start();
        if (!timer_) timer_.emplace([this](std::stop_token stop) { runTimer(std::move(stop)); });
        if (usage_) {
            sender_->record({ReportingEvent::AppLaunched{}});
            // Runs after the sender is started, because an update found here is recorded through
            // it.
            trackVersion(true);
        } else {
            forgetVersion();
        }
        if (crashSince_) {
            prepareCrashDirectory();
            uploadCrashes();
        } else {
            // A folder left from a run that had crash reports on would keep collecting them.
            removeCrashDirectory();
            try {
                crashes_.forget();
            } catch (const Error&) {
                // Nothing recorded is nothing to forget.
            }
        }
    });
}

void ReportingController::Core::record(ReportingEvent event) {
    schedule([this, event = std::move(event)] {
        // Consent is read when the job runs: an event queued before a switch-off is still
        // recorded, one queued after it is dropped.
        if (usage_ && sender_) sender_->record(event);
    });
}

void ReportingController::Core::observe(AgentEvent event) {
    schedule([this, event = std::move(event)] {
        if (!usage_ || !sender_) return;
        // Most of the work is counting inside the collector; something reaches the sender here
        // only when this event completes a record.
        if (auto completed = collector_.record(event, reportingYear(environment_.clock->now())))
            sender_->record(std::move(*completed));
    });
}

void ReportingController::Core::applyConsent(ReportingConsentState consent) {
    schedule([this, consent = consent.reachable(hasEndpoint_)] {
        // Switching on either channel renews the install identifier, even if the other was already
        // on. This comes before the channels change, so what is recorded after the switch carries
        // the new context. A moved crash start time alone renews nothing.
        if ((consent.usage && !usage_) || (consent.crashSince && !crashSince_)) {
            context_ = environment_.context(environment_.install.renew());
            if (sender_) sender_->updateContext(*context_);
        }
        if (consent.usage != usage_) {
            usage_ = consent.usage;
            collector_.setEnabled(usage_);
            if (sender_) sender_->setEnabled(usage_, consent.purgeGeneration);
            // Called without recording: the present version becomes the starting point, and no
            // update is reported for a time without consent.
            if (usage_)
                trackVersion(false);
            else
                forgetVersion();
        }
        purgeGeneration_ = consent.purgeGeneration;
        // A first switch-on only makes the folder; existing reports are looked for at the next
        // start.
        if (consent.crashSince == crashSince_) return;
        crashSince_ = consent.crashSince;
        if (crashSince_) {
            prepareCrashDirectory();
            return;
        }
        // Cancel uploads before the records and the folder go, so switching off also covers
        // reports already handed over.
        uploader_.cancel(ReportingUploader::Kind::crash);
        try {
            crashes_.forget();
        } catch (const Error&) {
            // Nothing recorded is nothing to forget.
        }
        removeCrashDirectory();
    });
}

void ReportingController::Core::markDayIncomplete() {
    schedule([this] {
        if (!usage_) return;
        // Off and on again empties the collector of today's partial counts while leaving it ready
        // for new events.
        collector_.setEnabled(false);
        collector_.setEnabled(true);
        incompleteThroughDay_ = ReportingDay(environment_.clock->now()).rawValue;
    });
}

void ReportingController::Core::withContext(std::function<void(const ReportingContext&)> work) {
    schedule([this, work = std::move(work)] { work(contextForUse()); });
}

void ReportingController::Core::shutdown(double timeout) {
    // The job holds its own copy of the stop source, which shares its state, so it can still
    // signal after a timed-out call has returned.
    std::stop_source handedOn;
    schedule([this, handedOn] {
        if (usage_ && sender_) {
            send(dropIncompleteSummaries(collector_.drainDays()));
            sender_->flush();
        }
        // Signalled even when usage is off, so the caller does not wait out the timeout for
        // nothing. It marks the hand-over to the sender, not the end of the send.
        handedOn.request_stop();
    });
    const Clock& clock = *environment_.clock;
    clock.waitUntil(clock.monotonic() + durationFromSeconds(timeout), handedOn.get_token());
}

void ReportingController::Core::barrier() {
    std::promise<void> reached;
    // Goes straight to the queue and not through schedule, which would skip the job after a close
    // and leave the caller waiting forever. Never call this from work on the queue, such as a
    // withContext callback: it would wait for itself.
    queue_.async([self = shared_from_this(), &reached] {
        if (self->sender_) self->sender_->barrier();
        reached.set_value();
    });
    reached.get_future().wait();
}

ReportingContext ReportingController::Core::persistentContext() {
    if (!context_) context_ = environment_.context(environment_.install.installID());
    return *context_;
}

ReportingContext ReportingController::Core::contextForUse() {
    // Without consent nothing identifies the installation, not even on disk.
    if (usage_ || crashSince_) return persistentContext();
    // A fresh random identifier each time, not kept in context_, so two such contexts cannot be
    // linked by it.
    return environment_.context(UUID::random());
}

void ReportingController::Core::runTimer(std::stop_token stop) {
    const auto interval = durationFromSeconds(environment_.summaryInterval);
    auto deadline = environment_.clock->monotonic() + interval;
    while (environment_.clock->waitUntil(deadline, stop)) {
        schedule([this] { tick(); });
        // Counted from the last deadline and not from now, so a late wake-up does not shift the
        // rest. With an interval of 900 the ticks fall due 900, 1800 and 2700 seconds after the
        // timer began.
        deadline += interval;
    }
}

void ReportingController::Core::tick() {
    if (!usage_ || !sender_) return;
    send(dropIncompleteSummaries(collector_.expire(environment_.clock->now())));
}

std::vector<ReportingEvent> ReportingController::Core::dropIncompleteSummaries(
    std::vector<ReportingEvent> events) const {
    if (!incompleteThroughDay_) return events;
    std::erase_if(events, [&](const ReportingEvent& event) {
        const auto* summary = std::get_if<ReportingDailySummary>(&event.value);
        // Compares the days' raw values, which must therefore sort in date order. Events other
        // than daily summaries always stay.
        return summary && summary->day.rawValue <= *incompleteThroughDay_;
    });
    return events;
}

void ReportingController::Core::send(std::vector<ReportingEvent> events) {
    for (ReportingEvent& event : events) sender_->record(std::move(event));
}

void ReportingController::Core::trackVersion(bool recording) {
    const ReportingContext context = persistentContext();
    // The version comes first and a space ends it, which is how the previous version is cut out
    // below.
    const std::string current = context.appVersion.rawValue + " " + context.appBuild.rawValue;
    std::optional<std::string> stored;
    try {
        stored = sys::trimmed(sys::readFile(versionPath_, 4096));
    } catch (const Error&) {
        // An unreadable file counts as missing.
    }
    // With "1.2 45" stored and "1.3 50" running, an update from 1.2 is recorded. A new build of
    // the same version counts as well. A missing file records nothing.
    if (recording && stored && *stored != current) {
        const auto previous = ReportingVersion::make(stored->substr(0, stored->find(' ')));
        if (previous && sender_) sender_->record({ReportingEvent::UpdateInstalled{*previous}});
    }
    if (stored == current) return;
    try {
        ReportingFiles::prepareDirectory(reportingDirectory_, ReportingFiles::Permissions::keep);
        ReportingFiles::write(current + "\n", versionPath_);
    } catch (const Error&) {
        // Without the file the next launch reports no update; nothing else depends on it.
    }
}

void ReportingController::Core::forgetVersion() {
    sys::removeIfPresent(versionPath_);
}

// Needs crashSince_ to be set. The scanner has already noted these reports as handled, so it will
// not offer them again at the next start, whatever becomes of the upload.
void ReportingController::Core::uploadCrashes() {
    const ReportingContext context = persistentContext();
    for (const auto& report : crashes_.reports(*crashSince_, environment_.home))
        uploader_.upload(ReportingUploader::Kind::crash,
                         ReportingUploader::crashBody(context, report.process, report.text));
}

void ReportingController::Core::prepareCrashDirectory() {
    try {
        ReportingFiles::prepareDirectory(environment_.crashDirectory, ReportingFiles::Permissions::keep);
    } catch (const Error& error) {
        sys::Log("reporting").warning("The crash report folder could not be made: {}", error.description());
    }
}

void ReportingController::Core::removeCrashDirectory() {
    // The error is taken and ignored, so a folder that is missing or cannot be removed does not
    // stop the calling job.
    std::error_code error;
    std::filesystem::remove_all(environment_.crashDirectory, error);
}

}  // namespace glim::reporting
