#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "GlimCore/Agent/SharedList.hpp"
#include "GlimCore/Model/OutputEntry.hpp"

namespace glim {

// Output entries are looked up by stream identifier, newest first; the key spares that search
// from comparing texts of entries of other streams.
struct OutputStreamKey {
    static std::size_t of(const std::optional<std::string>& streamID) {
        return streamID ? std::hash<std::string>{}(*streamID) : 0;
    }
    std::size_t operator()(const OutputEntry& entry) const { return of(entry.streamID); }
};

// A session's output log, oldest first.
using OutputLog = SharedList<OutputEntry, OutputStreamKey>;

}  // namespace glim
