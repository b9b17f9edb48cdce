#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "Tinyquarter/Palette/CallType.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"

#include <cstddef>

// Every colour of the interface. Each member is created once, on first use, and the same object
// is returned afterwards; views resolve it against their appearance when they draw.
namespace glim::app::palette {

const Colour& positive();
const Colour& caution();
const Colour& negative();
const Colour& accent();
const Colour& meterLow();
const Colour& meterHigh();
const Colour& meterCritical();
const Colour& meterExhausted();
const Colour& barTrack();
const Colour& codeBackground();
const Colour& handoffText();
const Colour& explainCardFill();
const Colour& explainCardBorder();
const Colour& explainNetwork();
const Colour& settingsBackground();
const Colour& settingsGroupFill();
const Colour& settingsGroupBorder();
// The edge of a text box drawn on a group's fill: at least 2:1 against it, light and dark.
const Colour& settingsFieldEdge();
const Colour& settingsSidebarFill();
const Colour& divider();
const Colour& glyphQuiet();
const Colour& glyphWorking();
const Colour& glyphBlocked();
const Colour& glyphErrored();
const Colour& selectionMark();
const Colour& pixelPaper();
const Colour& pixelInk();
const Colour& pixelShade();
const Colour& pixelMutedInk();
const Colour& pixelGold();
const Colour& toneNeutral();
const Colour& toneApprove();
const Colour& toneDeny();
const Colour& toneCaution();
const Colour& toneExplain();
const Colour& toneWatch();
const Colour& callRead();
const Colour& callWrite();
const Colour& callCheck();
const Colour& callFetch();
const Colour& callTeam();
const Colour& callPlan();
const Colour& callUnknown();
const Colour& callFailed();
const Colour& markLetter();
const Colour& tokenCacheRead();
const Colour& tokenCacheWrite();
const Colour& tokenUncachedInput();
const Colour& tokenOutput();

// Our own table of the desktop's text and surface colours, so all colours follow one appearance.
// Secondary and tertiary text reach 4.5:1 on the window, group, sidebar and field surfaces and on a
// row's lifted fill, light and dark.
const Colour& label();
const Colour& secondaryLabel();
const Colour& tertiaryLabel();
const Colour& separator();
const Colour& selection();
const Colour& selectedText();
// Segmented controls (the settings', the popover's owner status), painted by us in both
// appearances alike: the chosen segment is filled `segmentChosenFace` under `selectedText` (4.8:1),
// the others `segmentFace` under the label, at least 3:1 from the chosen one in light and in dark.
const Colour& segmentFace();
const Colour& segmentChosenFace();
const Colour& segmentBorder();
const Colour& windowBackground();
// The face of the toolkit's buttons and pop-ups, and the inside of its fields and check boxes.
const Colour& controlFace();
const Colour& fieldBackground();
// The edge of the toolkit's check boxes: 3:1 against the window, a group's fill and the settings
// page, light and dark, so that an unticked box shows on its row.
const Colour& controlEdge();
// The titles of disabled controls: 4.5:1 on the faces the style draws from `controlFace`, which
// it dims a tenth in light appearance and lifts by up to a third in dark.
const Colour& disabledText();
// The accent as text: links and text buttons.
const Colour& linkText();

// The very objects of other members.
const Colour& sidebarText();
const Colour& sidebarSecondaryText();
const Colour& sidebarSelection();
const Colour& sidebarSelectedText();
const Colour& callRunning();

// The caution, positive and negative hues as text (warnings, successes, failures and destructive
// marks): darker in light appearance and lighter in dark, so that text reads at 4.5:1 on every
// surface, a tint of its own hue included. `linkText` is the accent's.
const Colour& warning();
const Colour& success();
const Colour& failure();
// The working glyph's grey as text (a working session's state pill).
const Colour& workingText();
// The colour text takes for `colour`: the text member of a semantic hue (caution, positive,
// negative, accent, the working glyph's grey), else `colour` itself. Dots, bars and fills keep
// the vivid hue.
const Colour& asText(const Colour& colour);

const Colour& callTypeColour(CallType type);
const Colour& glyphStateColour(GlyphState state);
const Colour& ownerStatusColour(OwnerStatus status);

// How many members exist so far; an appearance switch must not add any.
std::size_t membersCreated();

}  // namespace glim::app::palette
