#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Circles/CirclesNote.hpp"
#include "GlimCore/Model/Activity.hpp"
#include "GlimCore/Model/ModelIdentity.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Model/OwedWork.hpp"
#include "GlimCore/Model/ResumeInvocation.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimCore/Model/ToolCall.hpp"
#include "GlimCore/Model/ToolOutcome.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"
#include "Tinyquarter/SessionCard/RecoveryPresentation.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {

// Everything the interface shows of one live session, built from the agent, the snapshot and
// the time: typed fields the views lay out themselves and labelled rows whose words are fixed
// here, so every view that lists rows says the same. A plain value; views redraw when the card
// they hold differs from the new one.
struct SessionCard {
    // How a row's text should look; the views pick the colours.
    enum class Tone { plain, quiet, code, prose, warning, alert };

    struct Row {
        std::string label;
        std::string value;
        Tone tone = Tone::plain;
        std::optional<std::vector<Row>> detail{};  // only the "tokens" row has sub-rows
        bool operator==(const Row&) const = default;
    };

    struct Activity {
        enum class Kind { ran, said, returned };

        Kind kind = Kind::ran;
        std::string text;
        std::optional<std::string> echo{};  // the output joined to a `ran` entry
        bool isLive = false;
        bool isFinal = false;
        std::int64_t id = -1;  // the output entry's sequence; -1 for a live call without one
        std::optional<glim::Activity> category{};
        std::optional<std::string> summary{};
        std::optional<std::string> place{};
        std::optional<ToolOutcome> outcome{};
        std::optional<Date> at{};
        std::optional<std::string> toolName{};
        std::optional<Date> finishedAt{};
        // The live call waits for the owner's answer before it runs.
        bool isWaiting = false;
        bool operator==(const Activity&) const = default;
    };

    struct Summary {
        struct Started {
            std::string time;  // a short time of day in the user's locale
            std::string ago;
            bool operator==(const Started&) const = default;
        };
        struct Repository {
            std::optional<std::string> name{};  // none: not determined
            bool operator==(const Repository&) const = default;
        };
        struct Heard {
            std::string ago;
            std::optional<std::string> kind{};
            bool replayed = false;
            bool fresh = false;
            bool operator==(const Heard&) const = default;
        };

        std::optional<Started> started{};
        std::optional<Repository> repository{};
        std::optional<Heard> heard{};
        std::optional<SessionTelemetry> telemetry{};
        bool operator==(const Summary&) const = default;
    };

    struct RelatedSession {
        SessionID session;
        std::string name;
        std::string status;
        SpriteVariantID variant;
        std::optional<ModelIdentity> model{};
        GlyphState glyph = GlyphState::quiet;
        bool isAvailable = false;
        double opacity = 1.0;
        bool operator==(const RelatedSession&) const = default;
    };

    struct BuiltActivity {
        std::vector<Activity> entries;  // oldest first
        std::optional<Activity> live{};
        bool operator==(const BuiltActivity&) const = default;
    };

    std::optional<CirclesNote> circles{};
    bool isRecorded = false;
    SessionID session{};
    SessionLocation location{};
    sys::Url workingDirectory{};
    std::optional<sys::Url> repositoryRoot{};
    std::optional<ResumeInvocation> resume{};
    std::optional<double> contextFraction{};
    std::optional<std::string> contextSummary{};
    std::optional<std::string> contextLeft{};
    Summary summary{};
    std::vector<Activity> activity{};  // newest first, the running call on top
    std::optional<std::string> activityNote{};
    std::string harnessName;
    std::string accentHex;
    SpriteVariantID variant{};
    std::optional<ModelIdentity> model{};
    GlyphState glyph = GlyphState::quiet;
    bool sleeping = false;
    bool isPassthrough = false;
    bool canSetPassthrough = false;
    bool canInterrupt = false;
    double characterOpacity = 1.0;
    std::optional<std::string> lastSaid{};
    bool dismissable = false;
    std::optional<RecoveryPresentation> recovery{};
    std::vector<Row> rows{};
    OwedWork owed{};
    std::optional<RelatedSession> parent{};
    std::vector<RelatedSession> children{};  // sorted by name

    static SessionCard build(const Agent& agent, const Snapshot& snapshot, Date now);
    // A member of an agent team shown from the team's record: dimmed, neither live nor
    // dismissable, in its parent's folder ("/" without a parent agent).
    static SessionCard buildForTeamMember(const TeamMember& member, const std::optional<TeamMember>& parent,
                                          const Snapshot& snapshot);

    // Output entries (oldest first) and the running call as activity entries.
    static BuiltActivity buildActivity(const std::vector<OutputEntry>& outputs,
                                       const std::optional<ToolCall>& current,
                                       const sys::Url& workingDirectory,
                                       const std::optional<sys::Url>& repositoryRoot);
    // A note for a list that lacks a kind of activity the harness does not report; an unknown
    // capability (none) never gives one.
    static std::optional<std::string> noteForActivity(const std::vector<Activity>& activity,
                                                      std::optional<bool> reportsToolCalls,
                                                      std::optional<bool> reportsAssistantOutput);

    // The "says" and "output" rows, each as label, two spaces and value, one per line.
    std::string outputRowsText() const;

    bool operator==(const SessionCard&) const = default;
};

}  // namespace glim::app
