#include "GlimCore/Reminders/ApprovalReminderSchedule.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "GlimCore/Reminders/ApprovalWaitAge.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Text/SpellOut.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim {
namespace {

const std::vector<std::int64_t> remindersOff;

// The final component of the URL's path, decoded, as a folder's name: "api" for
// "file:///work/api/", "/" for the root.
std::string lastPathComponent(const sys::Url& url) {
    std::string path = filePath(url);
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    path.resize(end);
    const std::size_t slash = path.rfind('/');
    return path == "/" || slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string waitingName(const ApprovalRequest& request, const ApprovalReminderView& snapshot) {
    const SessionInfo* info = snapshot.sessionInfo ? snapshot.sessionInfo(request.session) : nullptr;
    if (info != nullptr) {
        if (info->title) return *info->title;
        return lastPathComponent(info->repositoryRoot.value_or(info->workingDirectory));
    }
    if (request.whereToGo) return lastPathComponent(request.whereToGo->workingDirectory);
    return "Waiting session";
}

// "7 min" or "45 sec", from the wait's label.
std::string spokenWait(const ApprovalWaitAge& wait) {
    const bool minutes = !wait.label.empty() && wait.label.back() == 'm';
    return wait.label.substr(0, wait.label.empty() ? 0 : wait.label.size() - 1) + (minutes ? " min" : " sec");
}

// "Twenty-One": the English words with every word, hyphenated parts included, capitalised.
std::string spelledOutCapitalised(std::int64_t count) {
    std::string words;
    try {
        words = sys::spellOut(count);
    } catch (const Error&) {
        return std::to_string(count);
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool wordStart = i == 0 || words[i - 1] == ' ' || words[i - 1] == '-';
        if (wordStart && words[i] >= 'a' && words[i] <= 'z')
            words[i] = static_cast<char>(words[i] - 'a' + 'A');
    }
    return words;
}

}  // namespace

ApprovalReminderSchedule::ApprovalReminderSchedule(double initialDwellSeconds)
    : initialDwellSeconds_(initialDwellSeconds >= 0 ? initialDwellSeconds : 0) {}

void ApprovalReminderSchedule::update(const ApprovalReminderView& snapshot,
                                      const ApprovalReminderPreferences& preferences,
                                      std::optional<Date> now) {
    const bool on = snapshot.ownerStatus == OwnerStatus::available && preferences.enabled &&
                    preferences.hasValidMinutes();
    const std::vector<std::int64_t>& minutes = on ? preferences.minutes : remindersOff;
    if (minutes != currentMinutes_) {
        deadlines_.clear();
        currentMinutes_ = minutes;
    }
    if (minutes.empty()) return;

    const Date reference = now.value_or(snapshot.generatedAt);
    std::set<ApprovalID> pending;
    for (const ApprovalRequest& approval : snapshot.approvals) pending.insert(approval.id);
    std::erase_if(deadlines_, [&](const auto& entry) { return !pending.contains(entry.first); });

    for (const ApprovalRequest& approval : snapshot.approvals) {
        if (deadlines_.contains(approval.id)) continue;
        const Date threshold = std::max(approval.requestedAt.advanced(initialDwellSeconds_), reference);
        std::vector<Date> instants;
        for (std::int64_t minute : minutes) {
            // hasValidMinutes keeps minute × 60 within a signed 64-bit integer.
            const Date instant = approval.requestedAt.advanced(static_cast<double>(minute * 60));
            if (instant > threshold) instants.push_back(instant);
        }
        deadlines_.emplace(approval.id, std::move(instants));
    }
}

std::optional<Date> ApprovalReminderSchedule::nextReminderDate() const {
    std::optional<Date> earliest;
    for (const auto& [id, instants] : deadlines_) {
        if (!instants.empty() && (!earliest || instants.front() < *earliest)) earliest = instants.front();
    }
    if (!earliest) return std::nullopt;
    return earliest->advanced(wakeSlackSeconds);
}

std::optional<ApprovalReminderSchedule::Reminder> ApprovalReminderSchedule::dueReminder(
    const ApprovalReminderView& snapshot, const ApprovalReminderPreferences& preferences) {
    const Date now = snapshot.generatedAt;
    update(snapshot, preferences);
    const std::optional<Date> next = nextReminderDate();
    if (!next || *next > now) return std::nullopt;
    for (auto& [id, instants] : deadlines_) {
        std::erase_if(instants, [&](Date instant) { return instant <= now; });
    }

    std::vector<const ApprovalRequest*> byAge;
    for (const ApprovalRequest& approval : snapshot.approvals) byAge.push_back(&approval);
    std::stable_sort(byAge.begin(), byAge.end(), [](const ApprovalRequest* a, const ApprovalRequest* b) {
        return a->requestedAt < b->requestedAt;
    });
    std::vector<const ApprovalRequest*> waiting;  // the oldest request of each session
    std::set<SessionID> sessions;
    for (const ApprovalRequest* approval : byAge) {
        if (sessions.insert(approval->session).second) waiting.push_back(approval);
    }
    if (waiting.empty()) return std::nullopt;

    Reminder reminder;
    reminder.title = waiting.size() == 1 ? "1 agent is waiting on you"
                                         : fmt::format("{} agents are waiting on you", waiting.size());

    const ApprovalRequest& longest = *waiting.front();
    reminder.body = fmt::format("Longest: {}, {}.", waitingName(longest, snapshot),
                                spokenWait(ApprovalWaitAge::since(longest.requestedAt, now)));
    const auto overFive = std::count_if(waiting.begin(), waiting.end(), [&](const ApprovalRequest* approval) {
        return now.secondsSince(approval->requestedAt) > ApprovalWaitAge::escalationSeconds;
    });
    if (overFive > 0) {
        reminder.body += fmt::format(" {} {} waited over 5 min.", spelledOutCapitalised(overFive),
                                     overFive == 1 ? "has" : "have");
    }

    if (const std::optional<Date> following = nextReminderDate()) {
        const double seconds = std::ceil(following->secondsSince(now));
        // Kept in floating point: the minutes list allows waits far beyond any integer's range.
        reminder.body += seconds >= 60
                             ? fmt::format("\nNext reminder in {:.0f} min", std::round(seconds / 60))
                             : fmt::format("\nNext reminder in {:.0f} sec", seconds);
    }
    return reminder;
}

}  // namespace glim
