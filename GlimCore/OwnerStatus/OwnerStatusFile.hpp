#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimSystem/Core/Error.hpp"

namespace glim {

// The owner status saved as "owner-status" in the state directory: the raw value in UTF-8 with
// no line end. Reading trims white space and line ends, so a hand-edited file still reads.
struct OwnerStatusFile {
    static constexpr std::string_view fileName = "owner-status";
    // Far more than any status word with the white space an editor adds.
    static constexpr std::size_t maximumBytes = 4096;

    struct Reading {
        OwnerStatus status = OwnerStatus::available;
        // Why the saved status was not taken; absent on success and when there is no file.
        std::optional<std::string> message{};

        bool operator==(const Reading&) const = default;
    };

    static std::string path(const std::string& directory);

    // The file's three outcomes kept apart, for a reader that acts on each: no file (nullopt),
    // a status, or a text that is no status (Saved without one). A file that cannot be read
    // throws sys::SystemError or sys::FileTooLargeError.
    struct Saved {
        std::optional<OwnerStatus> status{};

        bool operator==(const Saved&) const = default;
    };
    static std::optional<Saved> readSaved(const std::string& directory);

    // No file, in a state directory that is missing or is a directory, is available with no
    // message. Any other failure, or a value that is no status, is available with the message.
    static Reading read(const std::string& directory);

    // Creates the directory with mode 0700 when missing and replaces the file atomically, with
    // mode 0600 from the start, whatever a regular file there held. A symbolic link or anything
    // else that is not a regular file is left as it is: throws NotARegularFileError. Otherwise
    // throws sys::SystemError.
    static void write(OwnerStatus status, const std::string& directory);

    // Saving again cannot help until the owner removes what is in the way.
    class NotARegularFileError : public Error {
    public:
        explicit NotARegularFileError(const std::string& path);
    };
};

}  // namespace glim
