#pragma once

#include "GlimArt/Manifest/ArtManifest.hpp"
#include "GlimArt/Sheets/SheetLoader.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimScene/Ambience/OfficeAmbience.hpp"
#include "GlimScene/Layout/OfficeLayout.hpp"
#include "GlimScene/Placement/OfficeOccupancy.hpp"
#include "GlimScene/Placement/OfficePlacement.hpp"
#include "GlimScene/Placement/SessionSet.hpp"
#include "GlimScene/Scene/ActiveWalk.hpp"
#include "GlimScene/Scene/OfficeDecision.hpp"
#include "GlimScene/Scene/Presentation.hpp"
#include "GlimSceneGraph/Nodes/SpriteNode.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"
#include "GlimSceneGraph/Textures/TileSet.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace glim::scene {

enum class MarkerStyle { selected, hovered };

// A watcher standing by the desk of the session it watches, or drawn small over it.
struct WatchPost {
    SessionID session;
    SessionID focus;  // whose desk it stands by
    SpriteVariantID variant;
    LayoutPoint position;
    bool marker = false;
    std::optional<RouteLocation> route;  // where a letter walk starts

    bool operator==(const WatchPost&) const = default;
};

// The office the user sees: the static room, and on every apply of a store snapshot one
// character per visible session that keeps its desk, walks, waits with a badge, and brings
// Watch letters to the owner. It keeps no snapshot, only its own records; all its motion is
// keyed actions phased on `motionClock`, which defaults to this scene's own time, so a node
// rebuilt by a later apply carries on in step and nothing moves while the scene is paused.
// GUI thread only: the thread that made it (asserted); action closures hold the scene and their
// nodes weakly.
class OfficeScene : public sg::Scene, public std::enable_shared_from_this<OfficeScene> {
public:
    using SessionNode = std::pair<std::shared_ptr<sg::Node>, SessionID>;

    // Throws ArtError for art that cannot be read or lacks a tile, the door's frame or a prop,
    // and OfficeLayoutError when furniture stands on a walk lane. The scene starts paused.
    static std::shared_ptr<OfficeScene> make(std::shared_ptr<art::SheetLoader> loader,
                                             art::ArtManifest manifest, OfficeLayout layout,
                                             double escalationSeconds);

    // Throws ArtError from the art lookups; the next apply after a failure rebuilds everything.
    void apply(const Snapshot& snapshot, Date now);
    // Sessions that turn up walk in from their `arrivals` place instead of the entry.
    void applyWithArrivals(const Snapshot& snapshot, Date now,
                           const std::map<SessionID, RouteLocation>& arrivals);

    const std::optional<SessionID>& selectedSession() const { return selectedSession_; }
    void setSelectedSession(std::optional<SessionID> session);
    const std::optional<SessionID>& hoveredSession() const { return hoveredSession_; }
    void setHoveredSession(std::optional<SessionID> session);
    Movement movement() const { return movement_; }
    void setMovement(Movement movement);
    void setOnAudienceArrival(std::function<void(const SessionID&)> callback);
    bool hasActiveMotion() const { return hasActiveMotion_; }
    void setMotionClock(std::function<double()> clock);

    // The whole scale of the room in a view, at least 1.
    static int integerScale(double viewWidth, double viewHeight, double roomWidth, double roomHeight);
    // The floor under a drawn session; none for a session not placed or non-finite margins.
    std::optional<FloorPatch> floorPatch(const SessionID& session, double left, double right, double up,
                                         double down) const;

    // Hit tests in scene points, front first.
    std::optional<SessionID> sessionAt(sg::Point point) const;
    bool watchEnvelopeContains(sg::Point point) const;
    bool isOwnerAt(sg::Point point) const;
    // What a hover card describes, in scene points: a session's character, the owner, and the
    // owner's seat when `point` lies on it (the owner otherwise).
    std::optional<sg::Rect> agentFrame(const SessionID& session) const;
    std::optional<sg::Rect> ownerFrame() const;
    std::optional<sg::Rect> ownerSeatFrame(sg::Point point) const;

    // Watch: the watched sessions with their watcher's variant.
    void applyWatch(const std::map<SessionID, SpriteVariantID>& targets, const Snapshot& snapshot,
                    bool wantsEnvelope);
    void deliverWatchLetter(const SessionID& session, const SpriteVariantID& watcherVariant);
    const std::map<SessionID, SessionID>& watcherTargets() const { return watcherTargets_; }

    // Hurries a running walk so that it ends within `seconds`, never slower than normal.
    void playTourMotion(const SessionID& session, double seconds);

    // For the tests and the host.
    const OfficeLayout& layout() const { return layout_; }
    const OfficeOccupancy& occupancy() const { return occupancy_; }
    const std::map<SessionID, SharedWalk>& activeWalks() const { return activeWalks_; }
    const SharedWalk& ownerWalk() const { return ownerWalk_; }
    const std::map<SessionID, SharedWalk>& watchDeliveries() const { return watchDeliveries_; }
    const std::vector<WatchPost>& watchPosts() const { return watchPosts_; }
    const std::vector<WatchPost>& lastWatchPosts() const { return lastWatchPosts_; }
    const std::optional<Presentation>& lastPresentation() const { return lastPresentation_; }
    const std::shared_ptr<sg::SpriteNode>& ownerNode() const { return ownerNode_; }
    const std::shared_ptr<sg::SpriteNode>& doorNode() const { return doorNode_; }
    const std::map<SessionID, std::shared_ptr<sg::SpriteNode>>& markerNodes() const { return markerNodes_; }

private:
    struct PassKey {};

public:
    OfficeScene(PassKey, std::shared_ptr<art::SheetLoader> loader, art::ArtManifest manifest,
                OfficeLayout layout, double escalationSeconds);

private:
    // What a walk or jump sets up when it ends.
    struct BadgeTiming {
        double step = 0;
        double secondsLeft = 0;
        bool noRequest = true;
        bool noEscalation = true;

        bool operator==(const BadgeTiming&) const = default;
    };
    struct BodyAnchor {
        sg::Point feet;
        double depth = 0;
    };
    using BodyAnchors = std::map<SessionID, BodyAnchor>;
    struct ClipFrames {
        std::vector<sg::Texture> textures;
        std::string name;
        double timePerFrame = 0;
    };
    using SharedClip = std::shared_ptr<const ClipFrames>;
    // What a character's nodes are built from. An apply that plans the same again keeps them,
    // so their walk or loop carries on instead of starting over.
    struct CharacterPlan {
        enum class Kind { seated, departing, overflow };
        Kind kind = Kind::seated;
        std::optional<SpritePlacement> placement;  // a departing walker's slot; none on the way to overflow
        SpriteVariantID variant;
        std::optional<std::string> hair;
        SharedWalk walk;
        double alpha = 1;
        BadgeTiming timing;

        bool operator==(const CharacterPlan&) const = default;
    };
    struct BuiltCharacter {
        CharacterPlan plan;
        std::shared_ptr<sg::SpriteNode> body;
        std::shared_ptr<sg::SpriteNode> badge;
        std::shared_ptr<sg::SpriteNode> circles;
        // Its entry of the anchors, carried over whole so that keeping it allocates nothing.
        BodyAnchors::node_type anchor;
        bool moving = false;
    };
    using BuiltCharacters = std::map<SessionID, BuiltCharacter>;

    // Construction and shared routines.
    void buildStaticNodes();
    void buildFloor(const sg::TileSet& tileSet);
    void buildFurniture();
    void buildAmbience();
    const std::vector<sg::Texture>& ambientTextures(AmbienceKind kind);
    void runPhasedLoop(const std::vector<sg::Texture>& textures, sg::Node& node, double timePerFrame,
                       double phase);
    sg::Texture firstFrame(const std::string& animation, const std::optional<std::string>& hair);
    // The loader's frames of a clip, remembered: every rebuild asks for the same few clips again.
    const std::vector<sg::Texture>& animationFrames(const std::string& animation,
                                                    const std::optional<std::string>& hair);
    sg::Texture clipTexture(const SpriteVariantID& variant, const std::string& clip,
                            const std::optional<std::string>& hair);
    double framesPerSecond(const std::string& animation) const;
    double now() const;
    sg::Point scenePoint(LayoutPoint point) const;
    void checkThread() const;
    // Remembered per reported provider and model: matching a model against every vendor's list
    // costs more than the rest of a character's placement.
    const std::optional<std::string>& hairOf(const Agent& agent);

    // Apply.
    Presentation present(const OfficeReading& reading, Date now);
    // Takes the decision's walks as the ones under way and the apply into the history.
    OfficeDecision decide(const Presentation& presentation, const OfficeReading& reading,
                          const std::map<SessionID, RouteLocation>& arrivals);
    // Takes every dynamic node out of the scene; the characters' come back for a rebuild to keep.
    BuiltCharacters tearDownDynamicNodes();
    void buildCharacters(const Presentation& presentation, const OfficeReading& reading, Date now,
                         const OfficeDecision& decision, BuiltCharacters& built, bool& moving);
    void buildWalkers(const OfficeReading& reading, const Departures& departures, BuiltCharacters& built);
    // Puts a character's kept nodes back where a fresh build would add them; null when its plan
    // changed and it must be built anew.
    const BuiltCharacter* restoreCharacter(const SessionID& session, const CharacterPlan& plan,
                                           BuiltCharacters& built);
    void recordCharacter(const SessionID& session, CharacterPlan plan, std::shared_ptr<sg::SpriteNode> body,
                         std::shared_ptr<sg::SpriteNode> badge, bool moving);
    void updateCirclesNotes(const Snapshot& snapshot, const Presentation& presentation);
    std::shared_ptr<sg::SpriteNode> addBody(const SessionID& session, const sg::Texture& texture,
                                            LayoutPoint at, double depth, double alpha);

    // Walks and jumps.
    void runWalk(const std::optional<SessionID>& session, const std::shared_ptr<sg::Node>& node,
                 const SharedWalk& walk, const SpriteVariantID& variant,
                 const std::optional<std::string>& hair, std::function<void()> completion);
    void runJump(const std::shared_ptr<sg::Node>& node, const JumpOrigin& origin, LayoutPoint destination,
                 double zBias, std::function<void()> completion);

    // Character animation, badges and markers.
    void bounce(const std::shared_ptr<sg::Node>& node, sg::Point base, double phase, double step);
    void scheduleEscalation(const std::shared_ptr<sg::Node>& badge, sg::Point base, double delay);
    BadgeTiming badgeTempo(const SessionID& session,
                           const std::map<SessionID, const PendingRequest*>& requests,
                           const std::optional<PendingRequest>& head, Date now) const;
    std::optional<std::pair<std::vector<sg::Texture>, double>> blinkTextures(const SpritePlacement& placement,
                                                                             const sg::Texture& still);
    // A variant's clip, its own or else the fallback variant's, remembered per look: every
    // rebuild asks again for the same clips of the same characters.
    const SharedClip& variantClip(const SpriteVariantID& variant, const std::string& clip,
                                  const std::optional<std::string>& hair);
    // The walking frames of each facing among the steps still to take, with their time per frame.
    std::map<WalkDirection, SharedClip> walkingFrames(const ActiveWalk& walk, const SpriteVariantID& variant,
                                                      const std::optional<std::string>& hair);
    bool playClipLoop(sg::Node& node, const SpriteVariantID& variant, const std::string& clip,
                      const std::optional<std::string>& hair, double phase,
                      std::optional<double> timePerFrame);
    bool playClipOnce(sg::Node& node, const SpriteVariantID& variant, const std::string& clip,
                      const std::optional<std::string>& hair);
    std::shared_ptr<sg::SpriteNode> makeNoteSprite(const std::string& animation, const std::string& name,
                                                   sg::Point position, double z);
    void refreshMarkers();

    // Owner and door.
    bool buildOwner(const Presentation& presentation, bool appliedBefore);
    void buildOwnerStatus(OwnerStatus status);
    void runDoor(const std::vector<SharedWalk>& walks);
    std::vector<SharedWalk> doorWalks() const;

    // Overflow tags and markers.
    std::shared_ptr<sg::SpriteNode> makeOverflowNode(const OverflowTag& tag);
    // Tag and tell texts drawn once each in the pixel font.
    const sg::Texture& labelTexture(const std::string& text, int scale, sg::Colour colour,
                                    std::optional<sg::Colour> backing);
    sg::Texture markerTexture(bool selected);
    void placeMarker(const SessionID& session, sg::Point feet, double depth);

    // Watch.
    std::optional<WatchPost> makeWatchPost(const SessionID& watched, const SpriteVariantID& variant,
                                           const OfficeReading& reading,
                                           const std::vector<const Agent*>& seated) const;
    std::shared_ptr<sg::SpriteNode> makeWatcherNode(const WatchPost& post);
    void updateWatchEnvelope();
    void finishWatchDelivery(const SessionID& session, const std::weak_ptr<sg::Node>& carrier);

    // Completions.
    std::function<void()> arrivalCompletion(const SpritePlacement& placement,
                                            const std::shared_ptr<sg::SpriteNode>& body,
                                            const std::shared_ptr<sg::SpriteNode>& badge,
                                            const BadgeTiming& timing, bool notify, double arrivalDelay);
    std::function<void()> removeDeparted(const SessionID& session, const SpritePlacement& placement,
                                         const std::shared_ptr<sg::Node>& node);
    std::function<void()> fadeDeparted(const SessionID& session, const std::shared_ptr<sg::Node>& node);
    void stepUpdate(sg::Node& node, ActiveWalk& walk, const std::optional<SessionID>& session,
                    const WalkStep& step, int progress);

    std::shared_ptr<art::SheetLoader> loader_;
    art::ArtManifest manifest_;
    OfficeLayout layout_;
    double escalationSeconds_;
    std::thread::id thread_ = std::this_thread::get_id();

    std::shared_ptr<sg::SpriteNode> ownerNode_;
    std::shared_ptr<sg::SpriteNode> ownerSeatNode_;
    std::optional<LayoutPoint> previousOwnerPosition_;
    SharedWalk ownerWalk_;
    std::shared_ptr<sg::Node> ownerStatusTellNode_;
    std::shared_ptr<sg::SpriteNode> ownerStatusDimNode_;
    std::vector<std::shared_ptr<sg::Node>> agentNodes_;
    std::vector<std::shared_ptr<sg::Node>> badgeNodes_;
    std::map<SessionID, std::shared_ptr<sg::SpriteNode>> circlesBubbles_;
    std::vector<SessionNode> sessionHitNodes_;
    std::vector<std::shared_ptr<sg::Node>> overflowNodes_;
    std::map<SessionID, std::shared_ptr<sg::SpriteNode>> markerNodes_;
    BodyAnchors bodyAnchors_;
    BuiltCharacters builtCharacters_;
    std::shared_ptr<sg::SpriteNode> doorNode_;
    sg::Texture doorShutTexture_;
    std::vector<WatchPost> watchPosts_;
    std::map<SessionID, SessionID> watcherTargets_;
    std::vector<SessionNode> watcherNodes_;
    std::shared_ptr<sg::SpriteNode> watchEnvelope_;
    bool wantsWatchEnvelope_ = false;
    std::vector<WatchPost> lastWatchPosts_;
    std::map<SessionID, SharedWalk> watchDeliveries_;
    OfficeOccupancy occupancy_;
    ApplyHistory history_;
    std::map<SessionID, SharedWalk> activeWalks_;
    std::function<void(const SessionID&)> onAudienceArrival_;
    Movement movement_ = Movement::walk;
    std::optional<SessionID> selectedSession_;
    std::optional<SessionID> hoveredSession_;
    bool hasActiveMotion_ = false;
    std::function<double()> motionClock_;
    std::optional<Presentation> lastPresentation_;
    std::map<SessionID, LayoutPoint> placedFeet_;
    std::map<bool, sg::Texture> markerTextures_;
    std::map<AmbienceKind, std::vector<sg::Texture>> ambientTextureCache_;
    std::map<std::pair<std::string, std::optional<std::string>>, std::vector<sg::Texture>> animationCache_;
    std::map<std::tuple<std::string, std::string, std::optional<std::string>>, SharedClip, std::less<>>
        variantClipCache_;
    // Text, scale, red, green, blue and whether it is backed.
    using LabelKey = std::tuple<std::string, int, double, double, double, bool>;
    std::map<LabelKey, sg::Texture> labelCache_;
    // Provider and model; looked up by reference, without copying the names.
    using HairKey = std::tuple<std::optional<std::string>, std::optional<std::string>>;
    std::map<HairKey, std::optional<std::string>, std::less<>> hairCache_;
};

}  // namespace glim::scene
