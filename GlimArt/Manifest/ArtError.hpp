/*
 * Declares an error that carries its kind and the strings behind its message, so that callers can
 * branch on kind() rather than search the text. Objects come from the static factories, one for
 * each kind, as the constructor is private.
 */
#pragma once

#include "GlimSystem/Core/Error.hpp"

#include <string>

namespace glim::art {

// The one error of the art module. Texts are lower-case phrases without a full stop that name
// the file or manifest entry; `location` is a file-system path.
class ArtError : public Error {
public:
    enum class Kind {
        manifestMissing,
        manifestUnreadable,
        manifestMalformed,
        unknownSheet,
        unknownAnimation,
        unknownTile,
        unknownProp,
        sheetUnreadable,
        mixedTileFrameSizes,
    };

    static ArtError manifestMissing(std::string location);
    static ArtError manifestUnreadable(std::string location, std::string detail);
    static ArtError manifestMalformed(std::string location, std::string detail);
    static ArtError unknownSheet(std::string name);
    static ArtError unknownAnimation(std::string name);
    static ArtError unknownTile(std::string name);
    static ArtError unknownProp(std::string name);
    static ArtError sheetUnreadable(std::string name, std::string location);
    static ArtError mixedTileFrameSizes(std::string detail);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const std::string& location() const { return location_; }
    const std::string& detail() const { return detail_; }

    // The message is left out because it is built from these four fields alone: equal fields mean
    // equal text.
    bool operator==(const ArtError& other) const {
        return kind_ == other.kind_ && name_ == other.name_ && location_ == other.location_ &&
               detail_ == other.detail_;
    }

private:
    ArtError(Kind kind, std::string name, std::string location, std::string detail);

    // Strings that a kind does not use stay empty: unknownTile fills only name_, manifestMissing
    // only location_.
    Kind kind_;
    std::string name_;
    std::string location_;
    std::string detail_;
};

}  // namespace glim::art
