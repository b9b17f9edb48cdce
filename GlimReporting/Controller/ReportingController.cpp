#include "GlimReporting/Controller/ReportingController.hpp"

#include <unistd.h>

#include <filesystem>
#include <future>

#include "GlimCore/Reporting/ReportingFiles.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Time/Seconds.hpp"

namespace glim::reporting {

ReportingController::ReportingController(ReportingConsentState consent, Environment environment)
    : environment_(std::move(environment)),
      reportingDirectory_(environment_.stateDirectory + "/" + ReportingSender::directoryName),
      versionPath_(reportingDirectory_ + "/last-version"),
      hasEndpoint_(HttpClient::allows(environment_.endpoint, environment_.allowInsecureLoopback)),
      uploader_(environment_.endpoint, environment_.allowInsecureLoopback),
      crashes_{environment_.crashDirectory, reportingDirectory_ + "/crash-reports.json", environment_.appIdentifier,
               environment_.helperPath, environment_.appExecutablePath},
      queue_("reporting.controller") {
    const ReportingConsentState reachable = consent.reachable(hasEndpoint_);
    usage_ = reachable.usage;
    crashSince_ = reachable.crashSince;
    purgeGeneration_ = reachable.purgeGeneration;
}

ReportingController::~ReportingController() {
    std::promise<void> closed;
    queue_.async([this, &closed] {
        closed_ = true;
        timer_.reset();
        sender_.reset();
        closed.set_value();
    });
    closed.get_future().wait();
}

void ReportingController::schedule(std::function<void()> work) {
    queue_.async([this, work = std::move(work)] {
        if (!closed_) work();
    });
}

void ReportingController::start() {
    schedule([this] {
        if (sender_) return;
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

void ReportingController::record(ReportingEvent event) {
    schedule([this, event = std::move(event)] {
        if (usage_ && sender_) sender_->record(event);
    });
}

void ReportingController::observe(AgentEvent event) {
    schedule([this, event = std::move(event)] {
        if (!usage_ || !sender_) return;
        if (auto completed = collector_.record(event, reportingYear(environment_.clock->now())))
            sender_->record(std::move(*completed));
    });
}

void ReportingController::applyConsent(ReportingConsentState consent) {
    schedule([this, consent = consent.reachable(hasEndpoint_)] {
        if ((consent.usage && !usage_) || (consent.crashSince && !crashSince_)) {
            context_ = environment_.context(environment_.install.renew());
            if (sender_) sender_->updateContext(*context_);
        }
        if (consent.usage != usage_) {
            usage_ = consent.usage;
            collector_.setEnabled(usage_);
            if (sender_) sender_->setEnabled(usage_, consent.purgeGeneration);
            if (usage_)
                trackVersion(false);
            else
                forgetVersion();
        }
        purgeGeneration_ = consent.purgeGeneration;
        if (consent.crashSince == crashSince_) return;
        crashSince_ = consent.crashSince;
        if (crashSince_) {
            prepareCrashDirectory();
            return;
        }
        uploader_.cancel(ReportingUploader::Kind::crash);
        try {
            crashes_.forget();
        } catch (const Error&) {
            // Nothing recorded is nothing to forget.
        }
        removeCrashDirectory();
    });
}

void ReportingController::markDayIncomplete() {
    schedule([this] {
        if (!usage_) return;
        collector_.setEnabled(false);
        collector_.setEnabled(true);
        incompleteThroughDay_ = ReportingDay(environment_.clock->now()).rawValue;
    });
}

void ReportingController::withContext(std::function<void(const ReportingContext&)> work) {
    schedule([this, work = std::move(work)] { work(contextForUse()); });
}

void ReportingController::shutdown(double timeout) {
    std::stop_source handedOn;
    schedule([this, handedOn] {
        if (usage_ && sender_) {
            send(dropIncompleteSummaries(collector_.drainDays()));
            sender_->flush();
        }
        handedOn.request_stop();
    });
    const Clock& clock = *environment_.clock;
    clock.waitUntil(clock.monotonic() + durationFromSeconds(timeout), handedOn.get_token());
}

void ReportingController::barrier() {
    std::promise<void> reached;
    queue_.async([this, &reached] {
        if (sender_) sender_->barrier();
        reached.set_value();
    });
    reached.get_future().wait();
}

ReportingContext ReportingController::persistentContext() {
    if (!context_) context_ = environment_.context(environment_.install.installID());
    return *context_;
}

ReportingContext ReportingController::contextForUse() {
    // Without consent nothing identifies the installation, not even on disk.
    if (usage_ || crashSince_) return persistentContext();
    return environment_.context(UUID::random());
}

void ReportingController::runTimer(std::stop_token stop) {
    const auto interval = durationFromSeconds(environment_.summaryInterval);
    auto deadline = environment_.clock->monotonic() + interval;
    while (environment_.clock->waitUntil(deadline, stop)) {
        schedule([this] { tick(); });
        deadline += interval;
    }
}

void ReportingController::tick() {
    if (!usage_ || !sender_) return;
    send(dropIncompleteSummaries(collector_.expire(environment_.clock->now())));
}

std::vector<ReportingEvent> ReportingController::dropIncompleteSummaries(std::vector<ReportingEvent> events) const {
    if (!incompleteThroughDay_) return events;
    std::erase_if(events, [&](const ReportingEvent& event) {
        const auto* summary = std::get_if<ReportingDailySummary>(&event.value);
        return summary && summary->day.rawValue <= *incompleteThroughDay_;
    });
    return events;
}

void ReportingController::send(std::vector<ReportingEvent> events) {
    for (ReportingEvent& event : events) sender_->record(std::move(event));
}

void ReportingController::trackVersion(bool recording) {
    const ReportingContext context = persistentContext();
    const std::string current = context.appVersion.rawValue + " " + context.appBuild.rawValue;
    std::optional<std::string> stored;
    try {
        stored = sys::trimmed(sys::readFile(versionPath_, 4096));
    } catch (const Error&) {
        // An unreadable file counts as missing.
    }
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

void ReportingController::forgetVersion() { ::unlink(versionPath_.c_str()); }

void ReportingController::uploadCrashes() {
    const ReportingContext context = persistentContext();
    for (const auto& report : crashes_.reports(*crashSince_, environment_.home))
        uploader_.upload(ReportingUploader::Kind::crash,
                         ReportingUploader::crashBody(context, report.process, report.text));
}

void ReportingController::prepareCrashDirectory() {
    try {
        ReportingFiles::prepareDirectory(environment_.crashDirectory, ReportingFiles::Permissions::keep);
    } catch (const Error& error) {
        sys::Log("reporting").warning("The crash report folder could not be made: {}", error.description());
    }
}

void ReportingController::removeCrashDirectory() {
    std::error_code error;
    std::filesystem::remove_all(environment_.crashDirectory, error);
}

}  // namespace glim::reporting
