#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace glim {

// Why a working session looks as if it were going in circles, with its latest calls.
struct CirclesNote {
    // One completed call as the session card shows it.
    struct Run {
        enum class Kind { fail, edit, run };

        Kind kind = Kind::run;
        std::string operation{};  // cleaned and cut to 300 characters

        bool operator==(const Run&) const = default;
    };

    // The cases carry no member initialisers: inside this class only such a case counts as
    // default-constructible, and the reason is built value-initialised from the first.

    // The same command failed `count` times in a row.
    struct Failed {
        std::string command;
        std::int64_t count;
        double elapsed;  // seconds
        // Whether every failure left the same error; absent when some run left no fingerprint.
        std::optional<bool> sameError;
        bool operator==(const Failed&) const = default;
    };
    // The same call with the same arguments was made `count` times.
    struct Repeated {
        std::string tool;
        std::int64_t count;
        double elapsed;
        bool operator==(const Repeated&) const = default;
    };
    // Tools ran for `elapsed` seconds without naming a file.
    struct NoFiles {
        double elapsed;
        bool operator==(const NoFiles&) const = default;
    };
    using Reason = std::variant<Failed, Repeated, NoFiles>;

    Reason reason{};
    std::vector<Run> latest{};  // the last three runs, newest first

    // The sentence shown beside the command or tool, without a subject: "failed 7 times in
    // 4 min, with the same error each time."
    std::string summary() const;

    bool operator==(const CirclesNote&) const = default;
};

inline constexpr std::array<CirclesNote::Run::Kind, 3> allCirclesRunKinds = {
    CirclesNote::Run::Kind::fail, CirclesNote::Run::Kind::edit, CirclesNote::Run::Kind::run};

std::string_view toString(CirclesNote::Run::Kind kind);
std::optional<CirclesNote::Run::Kind> parseCirclesRunKind(std::string_view rawValue);

// Whole minutes from 60 seconds ("4 min"), whole seconds from 1 ("59 sec"), else "under a second".
std::string circlesElapsedText(double seconds);

}  // namespace glim
