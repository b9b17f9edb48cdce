#include "GlimHookTransport/Relay/SpoolAppend.hpp"

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimHookTransport/Relay/SpoolFile.hpp"
#include "GlimHookTransport/Relay/SpoolOverflow.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonParse.hpp"

namespace glim::hooks::HookRelay {

void appendToSpool(const nlohmann::ordered_json& payload, const std::string& spoolPath,
                   std::chrono::milliseconds lockWait, AnsweredLive answeredLive) {
    // The wait counts from the stamp, so relays that give up on a busy lock do so in stamp order.
    const auto stamped = std::chrono::steady_clock::now();
    const SpoolRecord record{
        .eventID = UUID::random(),
        .receivedAt = Date::fromSystemClock(std::chrono::system_clock::now()),
        .payload = payload,
        .answeredLive = answeredLive == AnsweredLive::yes,
    };
    const std::string line = spoolLine(record);
    // The reader would never hand a longer line on, and later records would wait behind it.
    if (line.size() > longestSpoolLine)
        throw AdapterError::io(
            fmt::format("record of {} bytes is longer than a spool line may be ({} bytes); not written to {}",
                        line.size(), longestSpoolLine, spoolPath));
    // The record holds the payload one level deeper; the reader would drop a record it cannot parse.
    if (json::nestsDeeperThan(line, json::maximumNestingDepth))
        throw AdapterError::io(
            fmt::format("hook payload nests deeper than a spool record may ({} levels); not written to {}",
                        json::maximumNestingDepth - 1, spoolPath));

    const std::string name =
        SpoolOverflow::recordName(ISO8601::format(record.receivedAt), record.eventID.uuidString());
    SpoolFile spool = SpoolFile::open(spoolPath);
    if (!spool.lock(stamped, lockWait)) {
        // Someone holds the lock past the wait: the record goes beside the spool rather than being lost.
        SpoolOverflow::write(spoolPath, name, line);
        return;
    }
    off_t valid = spool.repairTail();
    // Records that waited beside the spool and are older than this one go first; while some of them
    // still wait, this one waits with them, behind them. Records that cannot be folded in are the
    // hook source's to say; this one is not kept from the spool by them.
    if (SpoolOverflow::foldInto(spool, valid, name).moreWait) {
        SpoolOverflow::write(spoolPath, name, line);
        return;
    }
    spool.append(line, valid);
}

}  // namespace glim::hooks::HookRelay
