#pragma once

#include <functional>
#include <optional>
#include <string>

#include "GlimCore/History/OutcomeDocument.hpp"

namespace glim {

// Where the answered history is kept between launches.
class OutcomePersistence {
public:
    // nullopt when the document reached the disk, else the text to show.
    using SaveCompletion = std::function<void(const std::optional<std::string>& failure)>;

    virtual ~OutcomePersistence() = default;

    // The document kept now, or the empty document when there is none. Blocks; throws
    // glim::Error when it cannot be read.
    virtual OutcomeDocument load() = 0;
    // Hands over the whole document to keep and returns at once. The completion runs later on
    // the persistence's own thread; a save replaced by a newer one before it was written never
    // calls it.
    virtual void save(OutcomeDocument document, SaveCompletion completion) = 0;
    // Blocks until every save handed over before the call has been written, then gives the
    // failure text of the last write, or nullopt.
    virtual std::optional<std::string> flush() = 0;
};

}  // namespace glim
