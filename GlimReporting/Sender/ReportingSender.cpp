/*
 * Keeps events in a queue file and posts them in batches; changing state is handled by work on
 * queue_, which must run one piece at a time. An event goes to the pending file, which a send
 * cycle renames to an in-flight file, posts and deletes after the last answer. Lines answered with
 * 429 wait in memory and in the retry file, and go ahead of pending ones next time. In-flight
 * files this run does not own are leftovers and are posted first. Switching off deletes these
 * files, and a marker file blocks sending until a cleanup has succeeded.
 */
#include "GlimReporting/Sender/ReportingSender.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <future>

#include "GlimCore/Reporting/ReportingFiles.hpp"
#include "GlimCore/Reporting/ReportingWire.hpp"
#include "GlimReporting/Sender/ReportingBatches.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"
#include "GlimSystem/Files/WriteAll.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"
#include "GlimSystem/Time/Seconds.hpp"

namespace glim::reporting {
namespace {

constexpr std::string_view inflightPrefix = "inflight-";
constexpr std::string_view inflightSuffix = ".jsonl";

// Turns a thrown Error into false, so that a failed write does not escape from work running on the
// queue.
bool writeFile(std::string_view bytes, const std::string& path) {
    try {
        ReportingFiles::write(bytes, path);
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool preparedDirectory(const std::string& directory) {
    try {
        ReportingFiles::prepareDirectory(directory, ReportingFiles::Permissions::keep);
        return true;
    } catch (const Error&) {
        return false;
    }
}

// A last line without its line feed is not counted, which is why append also checks how the file
// ends.
std::size_t lineFeeds(std::string_view bytes) {
    return static_cast<std::size_t>(std::ranges::count(bytes, '\n'));
}

// Appends without reading the file back; false when the file could not take the line.
bool appendLine(const std::string& path, std::string_view line) {
    // There is no O_CREAT, so a missing file gives false, and O_NOFOLLOW refuses a symbolic link
    // as the last part of the path.
    const sys::FileDescriptor file = sys::tryOpen(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    return file.isOpen() && sys::tryWriteAll(file.get(), line);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line;
    return bytes;
}

bool endpointAllowed(const std::string& endpoint, bool allowInsecureLoopback) {
    return !endpoint.empty() && HttpClient::allows(endpoint, allowInsecureLoopback);
}

}  // namespace

std::string reportingTimeText(double seconds) {
    char buffer[64];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), seconds);
    std::string text(buffer, result.ptr);
    // The shortest form can look like an integer: 1234567890 gets ".0" added, while 1700000000 is
    // already written as 1.7e+09 and stays.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Members are initialised in the order of their declaration, so directory_ must be declared before
// the paths built from it, and policy_ before client_.
ReportingSender::ReportingSender(Options options)
    : policy_(options.policy),
      clock_(options.clock ? options.clock : Clock::system()),
      eventsURL_(appendingPath(options.endpoint, "v1/events")),
      endpointAllowed_(endpointAllowed(options.endpoint, options.allowInsecureLoopback)),
      directory_(options.stateDirectory + "/" + directoryName),
      pendingPath_(directory_ + "/pending.jsonl"),
      lastSentPath_(directory_ + "/last-sent"),
      retryPath_(directory_ + "/retry.jsonl"),
      markerPath_(options.stateDirectory + "/" + disabledMarkerName),
      context_(std::move(options.context)),
      onPurged_(std::move(options.onPurged)),
      purgeGeneration_(options.purgeGeneration),
      queue_("reporting"),
      client_({.requestTimeout = policy_.requestTimeout,
               .resourceTimeout = policy_.resourceTimeout,
               .allowInsecureLoopback = options.allowInsecureLoopback}) {
    // Queued first, so later calls find the switch state and the retry lines already in place. The
    // two flags are copied because options is gone by the time this runs.
    schedule(
        [this, purgeOwed = options.purgeOwed, enabled = options.enabled] { prepare(purgeOwed, enabled); });
}

// Closing goes through the queue itself, so work already running ends first and work queued behind
// it finds closed_ set. Stopping the timer there cannot block on the queue, as the timer thread
// only adds work and never waits for it. Destroying the sender from its own queue would wait for
// ever.
ReportingSender::~ReportingSender() {
    std::promise<void> closed;
    queue_.async([this, &closed] {
        closed_ = true;
        timer_.reset();
        client_.cancelAll();
        closed.set_value();
    });
    closed.get_future().wait();
}

void ReportingSender::schedule(std::function<void()> work) {
    queue_.async([this, work = std::move(work)] {
        if (!closed_) work();
    });
}

void ReportingSender::record(ReportingEvent event) {
    schedule([this, event = std::move(event)] { append(event); });
}

// A second call looks for leftovers again but keeps the running timer.
void ReportingSender::start() {
    schedule([this] {
        resendOrphans();
        if (!timer_) timer_.emplace([this](std::stop_token stop) { runTimer(std::move(stop)); });
    });
}

void ReportingSender::flush() {
    schedule([this] { sendCycle(true); });
}

void ReportingSender::setEnabled(bool enabled, std::optional<std::int64_t> purgeGeneration) {
    schedule([this, enabled, purgeGeneration] {
        // Stored before the switch, because enabling may finish a cleanup at once and report this
        // number to onPurged_.
        if (purgeGeneration) purgeGeneration_ = *purgeGeneration;
        if (enabled)
            enable();
        else
            disable();
    });
}

void ReportingSender::updateContext(ReportingContext context) {
    // The context is put into a line when append runs, so events recorded before this call keep
    // the old one.
    schedule([this, context = std::move(context)] { context_ = context; });
}

// Returns once all work queued earlier has run. It must not be called from work on the queue,
// which includes onPurged_, because it would then wait for itself.
void ReportingSender::barrier() {
    std::promise<void> reached;
    queue_.async([&reached] { reached.set_value(); });
    reached.get_future().wait();
}

void ReportingSender::runTimer(std::stop_token stop) {
    auto deadline = clock_->monotonic() + durationFromSeconds(policy_.firstTickDelay);
    while (clock_->waitUntil(deadline, stop)) {
        schedule([this] { sendCycle(false); });
        // Counted from the last deadline rather than from now, so delays do not add up: a first
        // delay of 30 and an interval of 60 give 30, 90, 150.
        deadline += durationFromSeconds(policy_.tickInterval);
    }
}

void ReportingSender::prepare(bool purgeOwed, bool enabled) {
    // Set before enable runs, so that a purge owed from outside is carried out even when no marker
    // file exists.
    if (purgeOwed) switchedOffThisRun_ = true;
    if (enabled)
        enable();
    else
        disable();
    if (!canSend()) return;
    auto lines = validLines(readCapped(retryPath_));
    // Sequence 0 keeps lines from an earlier run ahead of those refused in this one, since refuse
    // inserts after equal or lower numbers.
    if (!lines.empty()) refused_.push_back({0, std::move(lines)});
}

void ReportingSender::enable() {
    enabled_ = true;
    if (switchedOffThisRun_ || sys::entryExists(markerPath_)) {
        // Set before the attempt: if a file cannot be deleted, canSend tries again and holds back
        // sending until it works.
        cleanupOwed_ = true;
        finishCleanup();
    }
}

void ReportingSender::disable() {
    // Read before switchedOffThisRun_ is set below, otherwise it would be true on each call and
    // the marker would be written even with nothing to delete.
    const bool owed = switchedOffThisRun_ || cleanupOwed_;
    enabled_ = false;
    switchedOffThisRun_ = true;
    // Only something to delete leaves a mark: a run that never had consent writes nothing.
    if (owed || hasQueueFiles()) writeFile("", markerPath_);
    client_.cancelAll();
    // Forgetting the transfers makes post ignore their late answers, so a 429 arriving now cannot
    // bring deleted lines back.
    inFlight_.clear();
    ownedFiles_.clear();
    purgeFiles();
}

bool ReportingSender::hasQueueFiles() const {
    return !refused_.empty() || sys::entryExists(pendingPath_) || sys::entryExists(retryPath_) ||
           !inflightFiles().empty();
}

bool ReportingSender::purgeFiles() {
    refused_.clear();
    bool purged = sys::removeIfPresent(pendingPath_) && sys::removeIfPresent(retryPath_);
    // The removal stands before the && so that one file that fails does not keep the others from
    // being tried.
    for (const std::string& file : inflightFiles()) purged = sys::removeIfPresent(file) && purged;
    return purged;
}

void ReportingSender::finishCleanup() {
    // The marker goes last: if the purge fails or is cut short, it is still there to show that a
    // cleanup is owed.
    if (!purgeFiles() || !sys::removeIfPresent(markerPath_)) return;
    cleanupOwed_ = false;
    if (onPurged_) onPurged_(purgeGeneration_);
}

// Not a plain query: it may carry out an owed cleanup and call onPurged_. Callers run it before
// touching the queue files.
bool ReportingSender::canSend() {
    if (!enabled_ || !endpointAllowed_) return false;
    if (cleanupOwed_) {
        finishCleanup();
        if (cleanupOwed_) return false;
    }
    return !sys::entryExists(markerPath_);
}

std::vector<std::string> ReportingSender::inflightFiles() const {
    std::vector<std::string> files;
    std::error_code error;
    // With an error code passed in, a directory that cannot be opened gives an empty list instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(inflightPrefix) && name.ends_with(inflightSuffix))
            files.push_back(entry.path().string());
    }
    return files;
}

std::optional<std::string> ReportingSender::readCapped(const std::string& path) const {
    const std::optional<sys::PathInfo> info = sys::statIfAny(path);
    if (!info) return std::nullopt;
    // An oversized file is deleted unread, so its lines are lost but memory use stays bounded and
    // the queue can start afresh.
    if (info->size > policy_.maxPendingBytes) {
        sys::removeIfPresent(path);
        return std::nullopt;
    }
    try {
        return sys::readFile(path, policy_.maxPendingBytes);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::vector<std::string> ReportingSender::validLines(const std::optional<std::string>& bytes) const {
    std::vector<std::string> lines;
    if (!bytes) return lines;
    const int currentYear = reportingYear(clock_->now());
    std::size_t start = 0;
    while (start < bytes->size()) {
        // Without a further line feed, find gives npos and min turns it into the end of the bytes,
        // so an unfinished last line is checked too and, if valid, gets its line feed.
        const std::size_t end = std::min(bytes->find('\n', start), bytes->size());
        const std::string_view piece(bytes->data() + start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        try {
            decodeReportingEnvelope(json::parseJson(piece), currentYear);
            lines.push_back(std::string(piece) + "\n");
        } catch (const Error&) {
            // A line outside the contract is never sent.
        }
    }
    return lines;
}

std::size_t ReportingSender::refusedLineCount() const {
    std::size_t count = 0;
    for (const Refused& entry : refused_) count += entry.lines.size();
    return count;
}

std::vector<std::string> ReportingSender::refusedLines() const {
    std::vector<std::string> lines;
    for (const Refused& entry : refused_) lines.insert(lines.end(), entry.lines.begin(), entry.lines.end());
    return lines;
}

void ReportingSender::append(const ReportingEvent& event) {
    if (!canSend()) return;
    const std::string line = json::writeJson(encodeReportingEnvelope({context_, event})) + "\n";
    if (!preparedDirectory(directory_)) return;
    const auto pending = readCapped(pendingPath_);
    if (!pending) {
        writeFile(line, pendingPath_);
        return;
    }
    const std::size_t queued = lineFeeds(*pending);
    const std::size_t refused = refusedLineCount();
    // Refused lines make room before pending ones. With a limit of 100, 70 pending and 30 refused
    // lines, one refused line is dropped for the new event.
    if (queued + refused >= policy_.maxPendingEvents && refused >= 1)
        dropOldestRefused(queued + refused + 1 - policy_.maxPendingEvents);
    // The cheap path needs a file that ends in a line feed; after a torn line the new one would be
    // glued to it and neither would decode.
    if (queued < policy_.maxPendingEvents && (pending->empty() || pending->ends_with('\n')) &&
        appendLine(pendingPath_, line))
        return;
    // The rewrite starts from the bytes read before the append, so a line the file took only in
    // part is not among them. Beyond the limit the oldest lines go.
    auto lines = validLines(pending);
    lines.push_back(line);
    if (lines.size() > policy_.maxPendingEvents)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(policy_.maxPendingEvents));
    writeFile(joined(lines), pendingPath_);
}

// Keeps refused_ sorted by sequence, whatever the order of the answers: if batch 5 is refused
// before batch 4, batch 4 is still put in front of it. After switching off it does nothing.
void ReportingSender::refuse(std::uint64_t sequence, std::vector<std::string> lines) {
    if (!enabled_ || lines.empty()) return;
    const auto position =
        std::ranges::find_if(refused_, [&](const Refused& entry) { return entry.sequence > sequence; });
    refused_.insert(position, {sequence, std::move(lines)});
    const auto pending = readCapped(pendingPath_);
    const std::size_t total = (pending ? lineFeeds(*pending) : 0) + refusedLineCount();
    // Both branches end in persistRefused, so the retry file follows the list in memory.
    if (total > policy_.maxPendingEvents)
        dropOldestRefused(total - policy_.maxPendingEvents);
    else
        persistRefused();
}

// Entries of 3 and 5 lines with a count of 4: the first goes whole, the second loses one line and
// keeps 4.
void ReportingSender::dropOldestRefused(std::size_t count) {
    while (count > 0 && !refused_.empty()) {
        auto& lines = refused_.front().lines;
        if (lines.size() > count) {
            lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
            break;
        }
        count -= lines.size();
        refused_.erase(refused_.begin());
    }
    persistRefused();
}

void ReportingSender::persistRefused() {
    if (refused_.empty()) {
        sys::removeIfPresent(retryPath_);
        return;
    }
    if (preparedDirectory(directory_)) writeFile(joined(refusedLines()), retryPath_);
}

std::size_t ReportingSender::resendOrphans() {
    if (!canSend()) return 0;
    std::size_t budget = policy_.maxBodiesPerSend;
    std::size_t posted = 0;
    for (const std::string& file : inflightFiles()) {
        if (ownedFiles_.contains(file)) continue;
        const auto lines = validLines(readCapped(file));
        // Removed before posting, and skipped if that fails; a file left behind would be posted
        // again in each cycle.
        if (!sys::removeIfPresent(file)) continue;
        const auto batches = makeReportingBatches(lines);
        // Once the budget is used up this is 0, and all lines of the remaining files go back to
        // the pending file.
        const std::size_t sent = std::min(batches.size(), budget);
        for (std::size_t index = 0; index < sent; ++index)
            post(batches[index], [this](std::optional<long> status, std::uint64_t sequence,
                                        const std::vector<std::string>& batch) {
                // No answer compares unequal to 429, so only an actual 429 brings the lines back.
                if (status == 429) refuse(sequence, batch);
            });
        std::vector<std::string> rest;
        for (std::size_t index = sent; index < batches.size(); ++index)
            rest.insert(rest.end(), batches[index].begin(), batches[index].end());
        returnToPending(std::move(rest));
        posted += sent;
        budget -= sent;
    }
    return posted;
}

void ReportingSender::sendCycle(bool force) {
    if (!canSend()) return;
    const std::size_t resent = resendOrphans();
    // The test avoids an unsigned wrap below zero. With 4 bodies allowed and 1 already resent, 3
    // remain.
    const std::size_t budget = policy_.maxBodiesPerSend > resent ? policy_.maxBodiesPerSend - resent : 0;
    // Looked up after resendOrphans, which may itself have created the pending file.
    const bool pendingExists = sys::entryExists(pendingPath_);
    if (budget < 1) return;
    if (!force && !isDue()) return;
    if (!pendingExists && refused_.empty()) return;
    const std::string inflight = directory_ + "/" + std::string(inflightPrefix) +
                                 reportingInstallIDText(UUID::random()) + std::string(inflightSuffix);
    if (pendingExists) {
        try {
            // The rename takes the whole queue in one step; the next append finds no pending file
            // and starts a new one.
            sys::rename(pendingPath_, inflight);
        } catch (const sys::SystemError&) {
            return;
        }
    }
    // Written before posting, so the interval counts from the attempt and a failed transfer does
    // not cause a retry on the next tick.
    writeFile(reportingTimeText(clock_->now().unixSeconds()), lastSentPath_);
    std::vector<std::string> lines = refusedLines();
    const bool hadRefused = !lines.empty();
    const auto fromPending = validLines(pendingExists ? readCapped(inflight) : std::nullopt);
    lines.insert(lines.end(), fromPending.begin(), fromPending.end());
    if (hadRefused) {
        // Refused lines must be in the in-flight file before their own copies are cleared. If the
        // write fails they stay in refused_, and the unowned file is picked up later as a
        // leftover.
        if (!writeFile(joined(lines), inflight)) return;
        refused_.clear();
        sys::removeIfPresent(retryPath_);
    }
    auto batches = makeReportingBatches(lines);
    if (batches.empty()) {
        sys::removeIfPresent(inflight);
        return;
    }
    if (batches.size() > budget) {
        std::vector<std::string> rest;
        for (std::size_t index = budget; index < batches.size(); ++index)
            rest.insert(rest.end(), batches[index].begin(), batches[index].end());
        batches.resize(budget);
        // With 5 batches and a budget of 3, the last two return to the pending file and the
        // in-flight file is rewritten to hold just the first three.
        returnToPending(std::move(rest));
        std::vector<std::string> onTheirWay;
        for (const auto& batch : batches) onTheirWay.insert(onTheirWay.end(), batch.begin(), batch.end());
        writeFile(joined(onTheirWay), inflight);
    }
    // Registered before posting, so releaseInflight knows how many answers to wait for and
    // resendOrphans leaves the file alone.
    ownedFiles_[inflight] = batches.size();
    for (const auto& batch : batches)
        post(batch, [this, inflight](std::optional<long> status, std::uint64_t sequence,
                                     const std::vector<std::string>& sent) {
            // Refused lines reach the retry list before the in-flight copy can be deleted.
            if (status == 429) refuse(sequence, sent);
            releaseInflight(inflight);
        });
}

void ReportingSender::releaseInflight(const std::string& file) {
    const auto owned = ownedFiles_.find(file);
    if (owned == ownedFiles_.end()) return;
    // Three batches count 3, 2, 1, and the third answer deletes the file, whatever the status was.
    if (owned->second < 2) {
        ownedFiles_.erase(owned);
        sys::removeIfPresent(file);
    } else {
        --owned->second;
    }
}

// A missing or unreadable time counts as due, and so does one in the future, as after the clock
// was set back; otherwise sending could stall until that time came.
bool ReportingSender::isDue() const {
    const auto bytes = readCapped(lastSentPath_);
    if (!bytes) return true;
    const std::string text = sys::trimmed(sys::decodeUtf8Lossy(*bytes));
    double last = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), last);
    // The number must fill the whole text, so "12x" is not taken as 12.
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) return true;
    const double elapsed = clock_->now().unixSeconds() - last;
    return elapsed < 0 || elapsed >= policy_.sendInterval;
}

void ReportingSender::post(const std::vector<std::string>& batch, BatchCompletion completion) {
    const std::uint64_t sequence = nextSequence_++;
    // The answer comes back through schedule, so even an immediate one is handled after the
    // transfer has been stored under its sequence.
    inFlight_[sequence] = client_.post(eventsURL_, makeReportingBody(batch),
                                       [this, sequence, batch, completion](std::optional<long> status) {
                                           schedule([this, sequence, batch, completion, status] {
                                               // Switching off cancels and forgets every transfer; a late
                                               // answer changes nothing.
                                               if (inFlight_.erase(sequence) == 1)
                                                   completion(status, sequence, batch);
                                           });
                                       });
}

void ReportingSender::returnToPending(std::vector<std::string> lines) {
    if (!enabled_ || lines.empty() || !preparedDirectory(directory_)) return;
    const auto pending = validLines(readCapped(pendingPath_));
    // Returned lines are older, so they go in front and are the first to be dropped: with a limit
    // of 100, 30 returned and 90 pending lines lose the first 20.
    lines.insert(lines.end(), pending.begin(), pending.end());
    if (lines.size() > policy_.maxPendingEvents)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(policy_.maxPendingEvents));
    writeFile(joined(lines), pendingPath_);
}

}  // namespace glim::reporting
