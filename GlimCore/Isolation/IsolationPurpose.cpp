/*
 * Converts purposes to text and back; parsing compares with toString, so both directions share one
 * spelling.
 */
#include "GlimCore/Isolation/IsolationPurpose.hpp"

namespace glim {

std::string_view toString(IsolationPurpose purpose) {
    switch (purpose) {
        case IsolationPurpose::explain:
            return "explain";
        case IsolationPurpose::watch:
            return "watch";
    }
    return "explain";
}

std::optional<IsolationPurpose> parseIsolationPurpose(std::string_view rawValue) {
    // A new purpose must be added to this list, or its text will not parse.
    for (IsolationPurpose purpose : {IsolationPurpose::explain, IsolationPurpose::watch}) {
        if (toString(purpose) == rawValue) return purpose;
    }
    return std::nullopt;
}

}  // namespace glim
