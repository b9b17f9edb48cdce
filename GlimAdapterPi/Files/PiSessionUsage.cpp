/*
 * Finds a session's file by its native id and draws token counts, costs, model names and replies
 * from it. Lines are first filtered by a cheap byte search and only then decoded, because most of
 * a long session is of no interest. The latest state comes from a scan backwards within a budget,
 * while totals() reads the whole file forwards. telemetry() joins both with the context window
 * from the model lists. Missing or unreadable data gives an empty result or leaves fields unset.
 */
#include "GlimAdapterPi/Files/PiSessionUsage.hpp"

#include <sys/stat.h>

#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Files/DirectoryListing.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Files/ReverseLineReader.hpp"

namespace glim::pi::PiSessionUsage {
namespace {

// Filters for raw lines, quotes included. The same word quoted inside a JSON string does not
// match, because its quotes are escaped there.
constexpr std::string_view usageBytes = "\"usage\"";
constexpr std::string_view thinkingBytes = "\"thinkingLevel\"";
constexpr std::string_view modelChangeBytes = "\"model_change\"";
constexpr std::string_view assistantBytes = "\"assistant\"";
// The patterns with a colon match only when no blank stands beside it.
constexpr std::string_view assistantRoleBytes = "\"role\":\"assistant\"";
constexpr std::string_view textTypeBytes = "\"type\":\"text\"";
constexpr std::string_view userRoleBytes = "\"role\":\"user\"";
constexpr std::size_t largestModelList = 8 * 1024 * 1024;

// glibc's memmem, several times faster than a search of std::string_view on long tool results.
bool holds(std::string_view line, std::string_view bytes) {
    return ::memmem(line.data(), line.size(), bytes.data(), bytes.size()) != nullptr;
}

struct Entry {
    std::string name;
    std::string path;
};

// The direct entries of a folder, in listing order; nothing when it cannot be listed.
std::optional<std::vector<Entry>> entries(const std::string& directory) {
    std::optional<std::vector<std::string>> names = sys::listDirectoryIfAny(directory);
    if (!names) return std::nullopt;
    std::vector<Entry> listed;
    for (std::string& name : *names) {
        // The path has to be built before the name is moved from on the next line.
        std::string path = appendingPathComponent(directory, name);
        listed.push_back({std::move(name), std::move(path)});
    }
    return listed;
}

// The length test asks for at least one character before ".jsonl". The id may stand anywhere in
// the name, as in x_abc.jsonl for abc.
bool isSessionFileName(const std::string& name, const std::string& native) {
    return name.size() > 6 && name.ends_with(".jsonl") && name.find(native) != std::string::npos;
}

bool isDirectory(const std::string& path) {
    const std::optional<sys::PathInfo> info = sys::statIfAny(path);
    return info && info->type == sys::FileType::directory;
}

// Gives the first record that `wanted` accepts on the way back from the end of the file. `bytes`
// must occur in every line that `wanted` could accept, or such a line is passed over undecoded.
std::optional<PiSessionRecord> newest(const std::string& path,
                                      const std::function<bool(const PiSessionRecord&)>& wanted,
                                      std::string_view bytes) {
    std::optional<PiSessionRecord> found;
    sys::ReverseLineReader::scan(path, scanBudget, scanChunk, [&](std::string_view line) {
        if (!holds(line, bytes)) return false;
        std::optional<PiSessionRecord> record = PiSessionRecord::decode(line);
        if (!record || !wanted(*record)) return false;
        found = std::move(record);
        return true;
    });
    return found;
}

bool namesModel(const PiSessionRecord& record) {
    return record.type == "model_change" && (record.provider || record.modelId);
}

// Looks only at the first headBytes of the file. A line cut off at that limit does not decode and
// is passed over like any other unusable one.
std::optional<PiSessionRecord> firstModelChange(const std::string& path) {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::follow);
    if (!file) return std::nullopt;
    const std::optional<std::string> head = file->readAt(0, headBytes);
    if (!head) return std::nullopt;
    std::string_view rest = *head;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || !holds(line, modelChangeBytes)) continue;
        if (std::optional<PiSessionRecord> record = PiSessionRecord::decode(line);
            record && namesModel(*record))
            return record;
    }
    return std::nullopt;
}

// Keeps "not reported" apart from zero: the sum stays empty until a first value arrives, and a
// reported 0 makes it 0. On overflow it stays at the nearest limit instead of wrapping, so the
// largest value plus 1 remains the largest value.
void add(std::optional<std::int64_t>& sum, const std::optional<std::int64_t>& value) {
    if (!value) return;
    std::int64_t total = sum.value_or(0);
    if (__builtin_add_overflow(total, *value, &total))
        total =
            *value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    sum = total;
}

// `stopsAt` picks the line, and the checks after it decide whether that line is a reply. A scan
// may therefore stop on purpose at a line that yields nothing.
std::optional<OutputEntry> reply(const std::string& native, const std::string& sessionsRoot, Date at,
                                 std::size_t limit, const std::function<bool(std::string_view)>& stopsAt) {
    const std::optional<std::string> path = sessionFile(native, sessionsRoot);
    if (!path) return std::nullopt;
    const std::optional<std::string> line =
        sys::ReverseLineReader::scan(*path, scanBudget, scanChunk, stopsAt);
    if (!line) return std::nullopt;
    const std::optional<PiSessionRecord> record = PiSessionRecord::decode(*line);
    if (!record || !record->isAssistantMessage()) return std::nullopt;
    std::string text = record->assistantText();
    if (text.empty()) return std::nullopt;
    OutputEntry entry = OutputEntry::make({.kind = OutputEntry::Kind::assistant,
                                           .text = std::move(text),
                                           .timestamp = at,
                                           .isFinal = true,
                                           .sequence = 0,
                                           .maximumLength = limit});
    // Tested again because make() works on the text with a length limit, and an entry without text
    // is no reply.
    if (entry.text.empty()) return std::nullopt;
    return entry;
}

// `providers` maps a provider name to an object with a "models" list. The first entry with the
// wanted id decides: if its contextWindow is missing or no integer, later entries are not tried.
// An element that is not an object ends the search.
std::optional<std::int64_t> windowIn(const nlohmann::json& providers, const std::string& model,
                                     const std::string& provider) {
    if (!providers.is_object()) return std::nullopt;
    const auto entry = providers.find(provider);
    if (entry == providers.end() || !entry->is_object()) return std::nullopt;
    const auto models = entry->find("models");
    if (models == entry->end() || !models->is_array()) return std::nullopt;
    for (const nlohmann::json& listed : *models) {
        if (!listed.is_object()) return std::nullopt;
        const auto id = listed.find("id");
        if (id == listed.end() || !id->is_string() || id->get<std::string>() != model) continue;
        const auto window = listed.find("contextWindow");
        if (window == listed.end() || !window->is_number_integer()) return std::nullopt;
        return window->get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<nlohmann::json> document(const std::string& path) {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::follow);
    if (!file) return std::nullopt;
    const std::optional<std::string> text = file->readAll(largestModelList);
    if (!text) return std::nullopt;
    // With exceptions turned off, a syntax error comes back as a discarded value, which must be
    // tested before use.
    nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

}  // namespace

std::optional<std::string> sessionFile(const std::string& native, const std::string& sessionsRoot) {
    // An empty id would be found in any name and so pick an unrelated session.
    if (native.empty()) return std::nullopt;
    const std::optional<std::vector<Entry>> listed = entries(sessionsRoot);
    if (!listed) return std::nullopt;
    for (const Entry& entry : *listed)
        if (isSessionFileName(entry.name, native)) return entry.path;
    // Files directly in the root win over those in subfolders, and the search goes one level down
    // only. Among several matches the first in listing order is taken; a folder that cannot be
    // listed is skipped.
    for (const Entry& entry : *listed) {
        if (!isDirectory(entry.path)) continue;
        const std::optional<std::vector<Entry>> children = entries(entry.path);
        if (!children) continue;
        for (const Entry& child : *children)
            if (isSessionFileName(child.name, native)) return child.path;
    }
    return std::nullopt;
}

// Reads from start to end, so the thinking level seen last wins, whether it comes from a change
// line or an assistant message.
SessionTotals totals(const std::string& path) {
    SessionTotals result;
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::follow);
    if (!file) return result;
    const std::optional<std::string> text = file->readAll(std::numeric_limits<std::size_t>::max());
    if (!text) return result;
    TokenUsage sums;
    std::optional<double> cost;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // Without a final newline, `end` is npos and the rest is taken as the last line; if it is
        // only half written, decode() refuses it.
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || (!holds(line, usageBytes) && !holds(line, thinkingBytes))) continue;
        const std::optional<PiSessionRecord> record = PiSessionRecord::decode(line);
        if (!record || !record->type) continue;
        if (*record->type == "thinking_level_change") {
            if (record->thinkingLevel) result.thinkingLevel = record->thinkingLevel;
            continue;
        }
        if (!record->isAssistantMessage()) continue;
        const PiSessionRecord::Message& message = *record->message;
        if (message.thinkingLevel) result.thinkingLevel = message.thinkingLevel;
        if (!message.usage) continue;
        const PiSessionRecord::Usage& usage = *message.usage;
        add(sums.input, usage.input);
        add(sums.output, usage.output);
        add(sums.cacheRead, usage.cacheRead);
        add(sums.cacheWrite, usage.cacheWrite);
        add(sums.reasoning, usage.reasoning);
        add(sums.total, usage.totalTokens);
        // A cost of zero or less is left out, so the sum stays empty until a positive one appears:
        // 0.02, 0 and 0.03 give 0.05, while 0 alone gives no cost.
        if (usage.cost && usage.cost->total && *usage.cost->total > 0)
            cost = cost.value_or(0) + *usage.cost->total;
    }
    // If no count was added, usage stays unset instead of becoming a set of empty numbers.
    if (sums != TokenUsage{}) result.usage = sums;
    result.cost = cost;
    return result;
}

std::optional<std::int64_t> contextWindow(const std::optional<std::string>& model,
                                          const std::optional<std::string>& provider,
                                          const ModelLists& lists) {
    if (!model || !provider) return std::nullopt;
    // Once the store parses, its answer is final, even when it does not list the model. modelsPath
    // is consulted only if the store cannot be read or is not JSON; there the providers sit one
    // level deeper, under "providers".
    if (const std::optional<nlohmann::json> store = document(lists.storePath))
        return windowIn(*store, *model, *provider);
    const std::optional<nlohmann::json> models = document(lists.modelsPath);
    if (!models || !models->is_object()) return std::nullopt;
    const auto providers = models->find("providers");
    return providers == models->end() ? std::nullopt : windowIn(*providers, *model, *provider);
}

std::optional<SessionTelemetry> telemetry(const std::string& native, const std::string& sessionsRoot,
                                          const ModelLists& lists, Date reportedAt) {
    const std::optional<std::string> path = sessionFile(native, sessionsRoot);
    if (!path) return std::nullopt;
    const std::optional<PiSessionRecord> latest = newest(
        *path,
        [](const PiSessionRecord& record) { return record.isAssistantMessage() && record.message->usage; },
        usageBytes);
    // A model change found by the scan outranks the model named in the latest reply, so a switch
    // shows before the next answer. The start of the file is searched only when the scan found
    // neither. Model and provider are taken from the same record, so they are not mixed from two
    // sources.
    std::optional<PiSessionRecord> change = newest(*path, namesModel, modelChangeBytes);
    std::optional<std::string> model;
    std::optional<std::string> provider;
    if (change) {
        model = change->modelId;
        provider = change->provider;
    } else if (latest) {
        model = latest->message->model;
        provider = latest->message->provider;
    } else if ((change = firstModelChange(*path))) {
        model = change->modelId;
        provider = change->provider;
    } else {
        return std::nullopt;
    }
    if (!model && !provider) return std::nullopt;
    const SessionTotals sums = totals(*path);
    SessionTelemetry result{
        .model = model, .provider = provider, .effort = sums.thinkingLevel, .reportedAt = reportedAt};
    // Without a reply that has usage there are no counts to give, so only the model, provider and
    // effort are returned, marked as reported.
    if (!latest) {
        result.provenance = TelemetryProvenance::reported;
        return result;
    }
    const PiSessionRecord::Usage& usage = *latest->message->usage;
    // Cached tokens are counted apart from the input, so the context in use is the sum: 1200
    // input, 30000 read and 800 written give 32000. Output is not part of it. With none of the
    // three present the field stays unset instead of 0.
    if (usage.input || usage.cacheRead || usage.cacheWrite) {
        std::optional<std::int64_t> used;
        add(used, usage.input);
        add(used, usage.cacheRead);
        add(used, usage.cacheWrite);
        result.contextUsed = used;
    }
    result.contextLimit = contextWindow(model, provider, lists);
    result.latest = TokenUsage{.input = usage.input,
                               .output = usage.output,
                               .cacheRead = usage.cacheRead,
                               .cacheWrite = usage.cacheWrite,
                               .reasoning = usage.reasoning,
                               .total = usage.totalTokens};
    result.session = sums.usage;
    if (usage.cost && usage.cost->total && *usage.cost->total > 0) result.cost = usage.cost->total;
    result.sessionCost = sums.cost;
    result.inputCounting = InputCounting::excludesCache;
    result.provenance = TelemetryProvenance::derived;
    return result;
}

// Passes over assistant lines without text, such as mere tool calls, but stops at a user message.
// A prompt still waiting for its answer thus gives nothing, not the reply to an earlier prompt.
std::optional<OutputEntry> finalReply(const std::string& native, const std::string& sessionsRoot, Date at) {
    return reply(native, sessionsRoot, at, replyLimit, [](std::string_view line) {
        return (holds(line, assistantRoleBytes) && holds(line, textTypeBytes)) || holds(line, userRoleBytes);
    });
}

// Stops at the first line from the end that holds "assistant", with or without text. If that line
// has no text, the result is empty and older replies are not tried.
std::optional<OutputEntry> latestReply(const std::string& native, const std::string& sessionsRoot, Date at,
                                       std::size_t limit) {
    return reply(native, sessionsRoot, at, limit,
                 [](std::string_view line) { return holds(line, assistantBytes); });
}

}  // namespace glim::pi::PiSessionUsage
