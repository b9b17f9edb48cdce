/*
 * Turns a manifest file into an ArtManifest in three stages: a presence check, a size-capped read,
 * and a JSON5 parse with decoding. A failure is rethrown as the ArtError for its stage, with the
 * detail text built here when decoding fails. Nothing is kept between calls.
 */
#include "GlimArt/Manifest/ArtManifestLoader.hpp"

#include <cerrno>

#include "GlimArt/Json5/Json5Reader.hpp"
#include "GlimArt/Manifest/ArtError.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim::art {

std::string ArtManifestLoader::decodingDetail(const DecodingError& error) {
    std::string own;
    switch (error.kind()) {
        case DecodingError::Kind::keyNotFound:
            own = "missing \"" + error.key() + "\"";
            break;
        case DecodingError::Kind::typeMismatch:
            own = "expected " + error.expected();
            break;
        case DecodingError::Kind::valueNotFound:
            own = "expected a value, found null";
            break;
        case DecodingError::Kind::dataCorrupted:
            own = error.message();
            break;
    }
    // A failure at the document's root has an empty path, so it gets no "path: " prefix.
    return error.path().empty() ? own : error.path() + ": " + own;
}

ArtManifest ArtManifestLoader::load(const std::string& path) {
    // errno must be read straight after the stat, before another call overwrites it. Other stat
    // failures go on to the read, whose error becomes manifestUnreadable.
    if (!sys::statIfAny(path) && (errno == ENOENT || errno == ENOTDIR)) throw ArtError::manifestMissing(path);
    std::string text;
    try {
        text = sys::readFile(path, json5MaximumBytes);
    } catch (const Error& error) {
        throw ArtError::manifestUnreadable(path, error.description());
    }
    try {
        return json::decode<ArtManifest>(parseJson5(text));
    } catch (const Json5Error& error) {
        throw ArtError::manifestMalformed(path, error.description());
    } catch (const DecodingError& error) {
        throw ArtError::manifestMalformed(path, decodingDetail(error));
    }
}

}  // namespace glim::art
