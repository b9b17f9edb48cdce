/*
 * Holds the interface's colours as shared objects, each made on the first call of its function and
 * returned by reference from then on. Some names are aliases that return another member's object.
 * Callers should pass these references on rather than copy them, because `asText` recognises
 * members by address, not by value. The functions at the end choose a member by call type, glyph
 * state or owner status.
 */
#include "Tinyquarter/Palette/Palette.hpp"

#include <atomic>

namespace glim::app::palette {
namespace {

// Atomic because a static local's initialisation is guarded only against itself: two different
// members may be made on two threads at once.
std::atomic<std::size_t> created{0};

// The object is never deleted, so references to it stay valid until the process ends, even in
// destructors that run at exit. Call it only from a static initialiser; called anywhere else it
// would allocate and count a new object each time.
const Colour& made(Colour colour) {
    ++created;
    return *new Colour(colour);
}

}  // namespace

// Counts the members made so far, not those declared. It starts at 0, rises on a member's first
// use, and doesn't rise for an alias whose target already exists.
std::size_t membersCreated() {
    return created;
}

// The first value is for light appearance, the second for dark. `asText` swaps this member for
// `success` where it colours text.
const Colour& positive() {
    static const Colour& colour = made(Colour::adaptive(0x3E7D54, 0x8FD6A4));
    return colour;
}

const Colour& caution() {
    static const Colour& colour = made(Colour::adaptive(0xB8781F, 0xE8A33D));
    return colour;
}

const Colour& negative() {
    static const Colour& colour = made(Colour::adaptive(0xB25043, 0xF0A89A));
    return colour;
}

const Colour& accent() {
    static const Colour& colour = made(Colour::adaptive(0x3F7FC4, 0x64A7E8));
    return colour;
}

const Colour& meterLow() {
    static const Colour& colour = made(Colour::adaptive(0x3E8E5B, 0x63C77C));
    return colour;
}

// Shares its dark value with `caution` but is a separate object, so `asText` returns it unchanged.
const Colour& meterHigh() {
    static const Colour& colour = made(Colour::adaptive(0xC97925, 0xE8A33D));
    return colour;
}

const Colour& meterCritical() {
    static const Colour& colour = made(Colour::adaptive(0xC45F54, 0xE88377));
    return colour;
}

const Colour& meterExhausted() {
    static const Colour& colour = made(Colour::adaptive(0x991F24, 0xD6424B));
    return colour;
}

// Both values are dark, so the track stays dark in light appearance too.
const Colour& barTrack() {
    static const Colour& colour = made(Colour::adaptive(0x34383F, 0x15171A));
    return colour;
}

const Colour& codeBackground() {
    static const Colour& colour = made(Colour::adaptive(0xF4F4F4, 0x1A1A1A));
    return colour;
}

const Colour& handoffText() {
    static const Colour& colour = made(Colour::adaptive(0x52575E, 0xC1C6CD));
    return colour;
}

const Colour& explainCardFill() {
    static const Colour& colour = made(Colour::adaptive(0xF3F1F8, 0x2C2A38));
    return colour;
}

const Colour& explainCardBorder() {
    static const Colour& colour = made(Colour::adaptive(0xD9D3EA, 0x5C596B));
    return colour;
}

const Colour& explainNetwork() {
    static const Colour& colour = made(Colour::adaptive(0x356898, 0x9CC3F0));
    return colour;
}

const Colour& settingsBackground() {
    static const Colour& colour = made(Colour::adaptive(0xF5F5F5, 0x1E1E1E));
    return colour;
}

const Colour& settingsGroupFill() {
    static const Colour& colour = made(Colour::adaptive(0xFFFFFF, 0x282828));
    return colour;
}

const Colour& settingsGroupBorder() {
    static const Colour& colour = made(Colour::adaptive(0xDEDEDE, 0x363636));
    return colour;
}

const Colour& settingsFieldEdge() {
    static const Colour& colour = made(Colour::adaptive(0xB6B6B6, 0x6A6A6A));
    return colour;
}

const Colour& settingsSidebarFill() {
    static const Colour& colour = made(Colour::adaptive(0xECECEC, 0x242424));
    return colour;
}

const Colour& divider() {
    static const Colour& colour = made(Colour::adaptive(0xD4D4D4, 0x363636));
    return colour;
}

const Colour& glyphQuiet() {
    static const Colour& colour = made(Colour::adaptive(0xA89768, 0xCFC3A8));
    return colour;
}

// Fixed colours look the same in both appearances. As text this one is replaced by `workingText`,
// which does adapt.
const Colour& glyphWorking() {
    static const Colour& colour = made(Colour::fixed(0x7E8AA0));
    return colour;
}

const Colour& glyphBlocked() {
    static const Colour& colour = made(Colour::fixed(0xE8A33D));
    return colour;
}

const Colour& glyphErrored() {
    static const Colour& colour = made(Colour::fixed(0xC65545));
    return colour;
}

// Equal to `glyphBlocked` in kind and value, so `==` can't tell the two apart; only their
// addresses differ. Changing one leaves the other as it was.
const Colour& selectionMark() {
    static const Colour& colour = made(Colour::fixed(0xE8A33D));
    return colour;
}

const Colour& pixelPaper() {
    static const Colour& colour = made(Colour::fixed(0xECE8F7));
    return colour;
}

const Colour& pixelInk() {
    static const Colour& colour = made(Colour::fixed(0x23213A));
    return colour;
}

const Colour& pixelShade() {
    static const Colour& colour = made(Colour::fixed(0x2D2B45));
    return colour;
}

const Colour& pixelMutedInk() {
    static const Colour& colour = made(Colour::fixed(0x55516E));
    return colour;
}

const Colour& pixelGold() {
    static const Colour& colour = made(Colour::fixed(0xF2C14E));
    return colour;
}

const Colour& toneNeutral() {
    static const Colour& colour = made(Colour::fixed(0xD8D9E0));
    return colour;
}

const Colour& toneApprove() {
    static const Colour& colour = made(Colour::fixed(0x7FD08F));
    return colour;
}

const Colour& toneDeny() {
    static const Colour& colour = made(Colour::fixed(0xEE9085));
    return colour;
}

const Colour& toneCaution() {
    static const Colour& colour = made(Colour::fixed(0xF0BE68));
    return colour;
}

const Colour& toneExplain() {
    static const Colour& colour = made(Colour::fixed(0xD9D0F5));
    return colour;
}

const Colour& toneWatch() {
    static const Colour& colour = made(Colour::fixed(0x8FC0F2));
    return colour;
}

const Colour& callRead() {
    static const Colour& colour = made(Colour::adaptive(0x5E98E0, 0x7FB2F0));
    return colour;
}

const Colour& callWrite() {
    static const Colour& colour = made(Colour::adaptive(0xE8913A, 0xF2A65A));
    return colour;
}

const Colour& callCheck() {
    static const Colour& colour = made(Colour::adaptive(0xA987E8, 0xC3A6F5));
    return colour;
}

const Colour& callFetch() {
    static const Colour& colour = made(Colour::adaptive(0x3FB5A9, 0x62CFC4));
    return colour;
}

const Colour& callTeam() {
    static const Colour& colour = made(Colour::adaptive(0xE07BAE, 0xEE93BF));
    return colour;
}

const Colour& callPlan() {
    static const Colour& colour = made(Colour::adaptive(0xC9A93E, 0xD9C47A));
    return colour;
}

// The two values are the same, yet the kind is adaptive, so it doesn't compare equal to a fixed
// colour of 0x9AA0A8.
const Colour& callUnknown() {
    static const Colour& colour = made(Colour::adaptive(0x9AA0A8, 0x9AA0A8));
    return colour;
}

const Colour& callFailed() {
    static const Colour& colour = made(Colour::adaptive(0xC0392B, 0xD9534F));
    return colour;
}

const Colour& markLetter() {
    static const Colour& colour = made(Colour::fixed(0x15171A));
    return colour;
}

const Colour& tokenCacheRead() {
    static const Colour& colour = made(Colour::adaptive(0x2A78D6, 0x3987E5));
    return colour;
}

// The dark value is the deeper of the two here and in `tokenOutput`, the reverse of the other two
// token colours.
const Colour& tokenCacheWrite() {
    static const Colour& colour = made(Colour::adaptive(0xE87BA4, 0xD55181));
    return colour;
}

const Colour& tokenUncachedInput() {
    static const Colour& colour = made(Colour::adaptive(0x6250D6, 0x9085E9));
    return colour;
}

const Colour& tokenOutput() {
    static const Colour& colour = made(Colour::adaptive(0x1BAF7A, 0x199E70));
    return colour;
}

// Translucent, with an alpha of 216 out of 255, about 85%, so the result depends on what lies
// beneath. Code that needs an opaque colour has to blend it over its surface first.
const Colour& label() {
    static const Colour& colour = made(Colour::system(QColor(0, 0, 0, 216), QColor(255, 255, 255, 216)));
    return colour;
}

// About 65% opaque in light appearance and 62% in dark.
const Colour& secondaryLabel() {
    static const Colour& colour = made(Colour::system(QColor(0, 0, 0, 166), QColor(255, 255, 255, 158)));
    return colour;
}

// About 58% and 57% opaque, only a little fainter than `secondaryLabel`.
const Colour& tertiaryLabel() {
    static const Colour& colour = made(Colour::system(QColor(0, 0, 0, 148), QColor(255, 255, 255, 146)));
    return colour;
}

// An alpha of 26 is about 10%, so the line is a faint tint of its background.
const Colour& separator() {
    static const Colour& colour = made(Colour::system(QColor(0, 0, 0, 26), QColor(255, 255, 255, 26)));
    return colour;
}

// `Colour::system` takes ready QColors, because the label colours need an alpha; opaque values
// such as these pass through `fromRgb`.
const Colour& selection() {
    static const Colour& colour = made(Colour::system(fromRgb(0x0064E1), fromRgb(0x0058D0)));
    return colour;
}

const Colour& segmentFace() {
    static const Colour& colour = made(Colour::adaptive(0xFFFFFF, 0x242424));
    return colour;
}

const Colour& segmentChosenFace() {
    static const Colour& colour = made(Colour::fixed(0x2E6FD4));
    return colour;
}

const Colour& segmentBorder() {
    static const Colour& colour = made(Colour::system(QColor(0, 0, 0, 56), QColor(255, 255, 255, 46)));
    return colour;
}

// White in both appearances, so the backgrounds it is used on must stay dark enough in both.
const Colour& selectedText() {
    static const Colour& colour = made(Colour::system(fromRgb(0xFFFFFF), fromRgb(0xFFFFFF)));
    return colour;
}

const Colour& windowBackground() {
    static const Colour& colour = made(Colour::system(fromRgb(0xECECEC), fromRgb(0x323232)));
    return colour;
}

// In dark appearance it is one step per channel above `windowBackground` (0x333333 against
// 0x323232), so the fill alone barely sets a control off from the window.
const Colour& controlFace() {
    static const Colour& colour = made(Colour::system(fromRgb(0xFFFFFF), fromRgb(0x333333)));
    return colour;
}

// Opaque, unlike the label colours, so it can go into a palette without being blended over a
// surface.
const Colour& disabledText() {
    static const Colour& colour = made(Colour::system(fromRgb(0x636363), fromRgb(0xB5B5B5)));
    return colour;
}

const Colour& fieldBackground() {
    static const Colour& colour = made(Colour::system(fromRgb(0xFFFFFF), fromRgb(0x3C3C3C)));
    return colour;
}

const Colour& controlEdge() {
    static const Colour& colour = made(Colour::system(fromRgb(0x858585), fromRgb(0x8A8A8A)));
    return colour;
}

const Colour& linkText() {
    static const Colour& colour = made(Colour::system(fromRgb(0x2A5F99), fromRgb(0x86BBF0)));
    return colour;
}

// An alias: it binds to the object `label` returns instead of making one. A change to `label`
// therefore shows here too, and both names have the same address.
const Colour& sidebarText() {
    static const Colour& colour = label();
    return colour;
}

const Colour& sidebarSecondaryText() {
    static const Colour& colour = secondaryLabel();
    return colour;
}

const Colour& sidebarSelection() {
    static const Colour& colour = selection();
    return colour;
}

const Colour& sidebarSelectedText() {
    static const Colour& colour = selectedText();
    return colour;
}

// Bound to the `meterHigh` object, so retuning the meter also recolours running calls.
const Colour& callRunning() {
    static const Colour& colour = meterHigh();
    return colour;
}

// The text form of `caution`: much darker in light appearance (0x7D500F against 0xB8781F) and
// slightly lighter in dark.
const Colour& warning() {
    static const Colour& colour = made(Colour::adaptive(0x7D500F, 0xEDAC50));
    return colour;
}

// Differs from `positive` only in light appearance; the dark values are equal.
const Colour& success() {
    static const Colour& colour = made(Colour::adaptive(0x2C6340, 0x8FD6A4));
    return colour;
}

// Likewise differs from `negative` only in its light value.
const Colour& failure() {
    static const Colour& colour = made(Colour::adaptive(0x9E3B2F, 0xF0A89A));
    return colour;
}

const Colour& workingText() {
    static const Colour& colour = made(Colour::adaptive(0x505A6E, 0xAAB4C6));
    return colour;
}

// Swaps a member for its text counterpart by comparing addresses, so a copy of `caution` comes
// back unchanged while the member itself becomes `warning`. An unmatched argument is returned by
// reference and must outlive the result. Applying it twice is harmless, since none of the
// replacements is itself matched. The comparisons also create the members they name on first use,
// which raises `membersCreated`.
const Colour& asText(const Colour& colour) {
    if (&colour == &glyphWorking()) return workingText();
    if (&colour == &caution()) return warning();
    if (&colour == &positive()) return success();
    if (&colour == &negative()) return failure();
    if (&colour == &accent()) return linkText();
    return colour;
}

// Covers the kind of call only; `callFailed` and `callRunning` describe a call's progress and are
// never returned here.
const Colour& callTypeColour(CallType type) {
    switch (type) {
        case CallType::read:
            return callRead();
        case CallType::write:
            return callWrite();
        case CallType::check:
            return callCheck();
        case CallType::fetch:
            return callFetch();
        case CallType::team:
            return callTeam();
        case CallType::plan:
            return callPlan();
        case CallType::unknown:
            return callUnknown();
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it gets
    // the colour of an unknown call.
    return callUnknown();
}

const Colour& glyphStateColour(GlyphState state) {
    switch (state) {
        case GlyphState::quiet:
            return glyphQuiet();
        case GlyphState::working:
            return glyphWorking();
        case GlyphState::blocked:
            return glyphBlocked();
        case GlyphState::errored:
            return glyphErrored();
    }
    // An out-of-range state falls back to quiet, as in `interfaceGlyphState`.
    return glyphQuiet();
}

// Returns the general status members, so passing the result to `asText` finds a text counterpart
// for each of the four cases.
const Colour& ownerStatusColour(OwnerStatus status) {
    switch (status) {
        case OwnerStatus::available:
            return positive();
        case OwnerStatus::busy:
            return accent();
        case OwnerStatus::away:
            return caution();
        case OwnerStatus::off:
            return negative();
    }
    // A status outside the four cases is shown like `available`.
    return positive();
}

}  // namespace glim::app::palette
