/*
 * Interrupts a running pi session by exchanging JSON files in one directory. target finds the
 * single live report of a session and pins it as a token; interrupt decodes that token, checks
 * that the current report still equals it, writes a command file and polls for a receipt with the
 * same id. The object keeps no record of past targets: what must be remembered between the two
 * calls travels in the token.
 */
#include "GlimAdapterPi/Recovery/PiInterrupt.hpp"

#include <nlohmann/json.hpp>

#include "GlimAdapterPi/Recovery/PiRecoveryFiles.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::pi {
namespace {

namespace files = PiRecoveryFiles;

const HarnessID piHarness{"pi"};

AdapterError failure(std::string_view text) {
    return AdapterError::io(std::string(text));
}

// Reads both the report files and the tokens made by encode, so the key names in the two functions
// must match. One missing or mistyped field rejects the whole text.
std::optional<PiInterrupt::Report> decode(std::string_view text) {
    const std::optional<nlohmann::json> read = json::objectFrom(text);
    if (!read) return std::nullopt;
    const nlohmann::json& json = *read;
    const auto string = [&](const char* key) -> std::optional<std::string> {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    const auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_number_integer()) return std::nullopt;
        return found->get<std::int64_t>();
    };
    const auto session = string("sessionID"), incarnation = string("incarnation"), marker = string("marker"),
               state = string("state"), token = string("processToken");
    const auto pid = integer("pid"), version = integer("interruptVersion");
    const auto can = json.find("canInterrupt");
    // The range is checked before the cast to 32 bits: a pid of 2147483648 is refused instead of
    // turning into another number.
    if (!session || !incarnation || !marker || !state || !token || !pid || !version || can == json.end() ||
        !can->is_boolean() || *pid < INT32_MIN || *pid > INT32_MAX)
        return std::nullopt;
    return PiInterrupt::Report{.sessionID = *session,
                               .incarnation = *incarnation,
                               .marker = *marker,
                               .state = *state,
                               .pid = static_cast<std::int32_t>(*pid),
                               .processToken = *token,
                               .interruptVersion = *version,
                               .canInterrupt = can->get<bool>()};
}

// Must write every field that decode requires, or interrupt would refuse each token target makes.
nlohmann::ordered_json encode(const PiInterrupt::Report& report) {
    nlohmann::ordered_json json;
    json["sessionID"] = report.sessionID;
    json["incarnation"] = report.incarnation;
    json["marker"] = report.marker;
    json["state"] = report.state;
    json["pid"] = report.pid;
    json["processToken"] = report.processToken;
    json["interruptVersion"] = report.interruptVersion;
    json["canInterrupt"] = report.canInterrupt;
    return json;
}

}  // namespace

// A null clock selects the system clock.
PiInterrupt::PiInterrupt(std::string directory, std::chrono::nanoseconds timeout,
                         std::shared_ptr<const Clock> clock)
    : directory_(std::move(directory)),
      timeout_(timeout),
      clock_(clock ? std::move(clock) : Clock::system()) {}

// Reads the directory anew on each call and succeeds only when exactly one report passes every
// check.
PiInterrupt::Report PiInterrupt::currentReport(const std::string& native) const {
    std::vector<files::Entry> entries;
    try {
        entries = files::list(directory_);
    } catch (const std::exception&) {
        throw failure(unavailableText);
    }
    if (entries.size() > files::mostEntries) throw failure(unavailableText);
    std::optional<Report> found;
    int count = 0;
    for (const files::Entry& entry : entries) {
        // Name and size are tested before the file is read, so an oversized file costs no read.
        if (!files::isReportName(entry.name) || entry.size > files::largestReport) continue;
        const std::optional<std::string> text = files::read(entry.path);
        const std::optional<Report> report = text ? decode(*text) : std::nullopt;
        // The incarnation must agree with the report's own fields: pid 41, token "t" and session
        // "s" require "41:t:s".
        if (!report || report->sessionID != native || report->interruptVersion != 1 ||
            !report->canInterrupt || report->state != "running" || report->marker.empty() ||
            report->processToken.empty() ||
            report->incarnation != std::to_string(report->pid) + ":" + report->processToken + ":" + native ||
            !files::isLive(report->pid, entry.modified))
            continue;
        found = report;
        ++count;
    }
    // Two matches fail just like none, since nothing here tells which process is meant.
    if (count != 1) throw failure(unavailableText);
    return *found;
}

// The token holds the whole report, not just an id, so a later change in a single field can be
// noticed.
SessionInterruptTarget PiInterrupt::target(const SessionID& session) const {
    if (session.harness != piHarness) throw failure(unavailableText);
    return {
        .session = session,
        .token = json::writeJson(encode(currentReport(session.native)), {.slashes = json::Slashes::plain})};
}

void PiInterrupt::interrupt(const SessionInterruptTarget& target, std::stop_token stop) const {
    if (target.session.harness != piHarness) throw failure(changedText);
    const std::optional<Report> pinned = decode(target.token);
    if (!pinned) throw failure(changedText);
    const Report current = currentReport(target.session.native);
    // If, say, the marker or the pid differs from the pinned one, the target no longer describes
    // what is running, and no command is written.
    if (current != *pinned) throw failure(changedText);

    // A fresh id for each attempt names both files and ties the receipt to this command.
    const std::string id = UUID::random().uuidString();
    const std::string commandPath = files::join(directory_, "interrupt-" + id + ".json");
    const std::string receiptPath = files::join(directory_, "receipt-" + id + ".json");
    // Declared before the command is written so that both files are removed on every way out:
    // accepted, refused, timed out, cancelled or a failed write.
    struct Cleanup {
        const std::string& command;
        const std::string& receipt;
        ~Cleanup() {
            files::remove(command);
            files::remove(receipt);
        }
    } cleanup{commandPath, receiptPath};

    nlohmann::ordered_json command;
    command["messageID"] = id;
    command["sessionID"] = current.sessionID;
    command["incarnation"] = current.incarnation;
    command["marker"] = current.marker;
    // Milliseconds since the Unix epoch: at 100 seconds with a lifetime count of 5 this is 105000.
    command["expiresAt"] =
        (clock_->now().unixSeconds() + static_cast<double>(commandLifetime.count())) * 1000;
    // Last chance to cancel without a command having been written.
    if (stop.stop_requested()) throw CancellationError();
    files::writePrivate(directory_, "interrupt-" + id + ".json", command);

    // Uses monotonic time, so setting the wall clock neither shortens nor extends the wait.
    const auto deadline = clock_->monotonic() + timeout_;
    while (clock_->monotonic() < deadline) {
        const std::optional<std::string> text = files::read(receiptPath);
        // An absent or undecodable receipt, another messageID or an unknown status all mean keep
        // polling.
        if (const std::optional<files::Receipt> receipt = text ? files::Receipt::decode(*text) : std::nullopt;
            receipt && receipt->messageID == id) {
            if (receipt->status == "accepted") return;
            if (receipt->status == "rejected") throw failure(refusedText);
        }
        if (!clock_->sleepFor(pollInterval, stop)) throw CancellationError();
    }
    // Reached on timeout, at once if the timeout is zero. It means no answer was seen, not that
    // the command had no effect.
    throw failure(unconfirmedText);
}

}  // namespace glim::pi
