/*
 * Pins the palette's values, the identity of its members and the lookups that choose among them,
 * then checks repainting and legibility. Each member is a function returning a reference to a
 * lasting Colour, so comparing addresses tells an alias from a separate member of equal value. A
 * Colour becomes a concrete QColor only when resolved, either against explicit appearance options
 * or through the widget that paints it. The contrast test resolves text and ground under the same
 * options, in light and in dark.
 */
#include "Tinyquarter/Palette/Palette.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Widgets/HudTint.hpp"
#include "Tinyquarter/tests/TextContrast.hpp"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

// One expected row. It holds the accessor and not a Colour, so the member is fetched inside the
// loop, and the name serves the failure message.
struct Member {
    const char* name;
    const Colour& (*member)();
    std::uint32_t light;
    std::uint32_t dark;
};

TEST(Palette, MembersHoldTheirLightAndDarkValues) {
    // Values are 0xRRGGBB, light first and then dark. A row with the same number twice, such as
    // pixelInk, looks the same in both appearances.
    const std::vector<Member> members = {
        {"positive", palette::positive, 0x3E7D54, 0x8FD6A4},
        {"caution", palette::caution, 0xB8781F, 0xE8A33D},
        {"negative", palette::negative, 0xB25043, 0xF0A89A},
        {"accent", palette::accent, 0x3F7FC4, 0x64A7E8},
        {"meterHigh", palette::meterHigh, 0xC97925, 0xE8A33D},
        {"meterExhausted", palette::meterExhausted, 0x991F24, 0xD6424B},
        {"barTrack", palette::barTrack, 0x34383F, 0x15171A},
        {"divider", palette::divider, 0xD4D4D4, 0x363636},
        {"glyphQuiet", palette::glyphQuiet, 0xA89768, 0xCFC3A8},
        {"glyphBlocked", palette::glyphBlocked, 0xE8A33D, 0xE8A33D},
        {"selectionMark", palette::selectionMark, 0xE8A33D, 0xE8A33D},
        {"pixelInk", palette::pixelInk, 0x23213A, 0x23213A},
        {"toneWatch", palette::toneWatch, 0x8FC0F2, 0x8FC0F2},
        {"callUnknown", palette::callUnknown, 0x9AA0A8, 0x9AA0A8},
        {"callRunning", palette::callRunning, 0xC97925, 0xE8A33D},
        {"tokenCacheWrite", palette::tokenCacheWrite, 0xE87BA4, 0xD55181},
        {"tokenOutput", palette::tokenOutput, 0x1BAF7A, 0x199E70},
        // Text: the semantic hues, darker in light appearance and lighter in dark.
        {"warning", palette::warning, 0x7D500F, 0xEDAC50},
        {"success", palette::success, 0x2C6340, 0x8FD6A4},
        {"failure", palette::failure, 0x9E3B2F, 0xF0A89A},
        {"linkText", palette::linkText, 0x2A5F99, 0x86BBF0},
        {"workingText", palette::workingText, 0x505A6E, 0xAAB4C6},
    };
    for (const Member& m : members) {
        EXPECT_EQ(m.member().resolved({.dark = false}), fromRgb(m.light)) << m.name;
        EXPECT_EQ(m.member().resolved({.dark = true}), fromRgb(m.dark)) << m.name;
    }
    // Values alone cannot tell a fixed colour from an adaptive one whose two sides are equal, so
    // the kind is checked separately. sidebarText is of the system kind and has no row of pinned
    // values above.
    EXPECT_EQ(palette::pixelInk().kind(), Colour::Kind::fixed);
    EXPECT_EQ(palette::positive().kind(), Colour::Kind::adaptive);
    EXPECT_EQ(palette::sidebarText().kind(), Colour::Kind::system);
}

TEST(Palette, AliasesAreTheSameObjectAndEqualValuesAreNot) {
    // An alias shares the object, so changing meterHigh changes callRunning with it. Their two
    // rows in the table above must therefore stay equal.
    EXPECT_EQ(&palette::callRunning(), &palette::meterHigh());
    EXPECT_EQ(&palette::sidebarText(), &palette::label());
    // These two hold 0xE8A33D in both appearances but are separate objects: operator== finds them
    // equal while their addresses differ. Merging them into one member would break the first of
    // these two lines.
    EXPECT_NE(&palette::glyphBlocked(), &palette::selectionMark());
    EXPECT_EQ(palette::glyphBlocked(), palette::selectionMark());
    // Repeated calls must return the same object, because asText() and the lookup tests identify
    // members by address.
    EXPECT_EQ(&palette::positive(), &palette::positive());
}

TEST(Palette, LookupsCoverEveryCase) {
    const std::vector<std::pair<CallType, const Colour*>> calls = {
        {CallType::read, &palette::callRead()},      {CallType::write, &palette::callWrite()},
        {CallType::check, &palette::callCheck()},    {CallType::fetch, &palette::callFetch()},
        {CallType::team, &palette::callTeam()},      {CallType::plan, &palette::callPlan()},
        {CallType::unknown, &palette::callUnknown()}};
    // A call type added to allCallTypes without a row here stops the test at this line.
    ASSERT_EQ(calls.size(), allCallTypes.size());
    // Comparing addresses also catches a lookup that returns the wrong member with the right
    // value, as could happen between glyphBlocked and selectionMark.
    for (const auto& [type, colour] : calls) EXPECT_EQ(&palette::callTypeColour(type), colour);
    const std::vector<std::pair<GlyphState, const Colour*>> glyphs = {
        {GlyphState::quiet, &palette::glyphQuiet()},
        {GlyphState::working, &palette::glyphWorking()},
        {GlyphState::blocked, &palette::glyphBlocked()},
        {GlyphState::errored, &palette::glyphErrored()}};
    for (const auto& [state, colour] : glyphs) EXPECT_EQ(&palette::glyphStateColour(state), colour);
    const std::vector<std::pair<OwnerStatus, const Colour*>> owners = {
        {OwnerStatus::available, &palette::positive()},
        {OwnerStatus::busy, &palette::accent()},
        {OwnerStatus::away, &palette::caution()},
        {OwnerStatus::off, &palette::negative()}};
    for (const auto& [status, colour] : owners) EXPECT_EQ(&palette::ownerStatusColour(status), colour);
}

TEST(Palette, InterfaceGlyphStatesCrossOverByName) {
    // Two enums share the name: the unqualified one belongs to glim::app, the other to glim.
    // Checking each enumerator by name means the conversion may not rely on both listing their
    // states in the same order.
    EXPECT_EQ(interfaceGlyphState(glim::GlyphState::quiet), GlyphState::quiet);
    EXPECT_EQ(interfaceGlyphState(glim::GlyphState::working), GlyphState::working);
    EXPECT_EQ(interfaceGlyphState(glim::GlyphState::errored), GlyphState::errored);
    EXPECT_EQ(interfaceGlyphState(glim::GlyphState::blocked), GlyphState::blocked);
}

// Paints its one colour as resolved at paint time.
class Swatch : public QWidget {
public:
    explicit Swatch(const Colour& colour) : colour_(colour) { resize(4, 4); }
    QColor painted;

protected:
    void paintEvent(QPaintEvent*) override {
        // Resolving here and not in the constructor lets a later repaint pick up a new appearance.
        // The result is kept so that the test can read it without grabbing pixels.
        painted = colour_.in(this);
        QPainter(this).fillRect(rect(), painted);
    }

private:
    // Held by reference, so the Colour must outlive the widget. The tests pass palette members,
    // which last; a temporary would dangle.
    const Colour& colour_;
};

TEST(Palette, AnAppearanceSwitchRepaintsWithoutCreatingAMember) {
    // Qt needs its application object before the first widget is built.
    glim::testing::qtApplication();
    // Starts from a reported light appearance, so the result does not depend on how the desktop
    // running the test is set.
    desktop::Appearance::shared().report({.dark = false});
    Swatch adaptive(palette::positive());
    Swatch fixed(palette::pixelGold());
    adaptive.show();
    fixed.show();
    QApplication::processEvents();
    // Counted after the first paint, when both swatches have their members, so that creation on
    // first use is not mistaken for creation by the switch.
    const std::size_t created = palette::membersCreated();
    desktop::Appearance::shared().report({.dark = true});
    QApplication::processEvents();
    // This is the dark side of positive; its light side is 0x3E7D54. The value proves that the
    // switch caused a repaint, since painted changes only in paintEvent().
    EXPECT_EQ(adaptive.painted, fromRgb(0x8FD6A4));
    EXPECT_EQ(fixed.painted, fromRgb(0xF2C14E));
    EXPECT_EQ(palette::membersCreated(), created);
    // The Appearance is shared by the whole process, so a report left in place would reach the
    // tests that run later.
    desktop::Appearance::shared().clearReport();
}

TEST(Palette, SemanticHuesAsTextReadOnEverySurfaceTheySitOn) {
    // Each pair is a semantic hue and the member that stands in for it when the hue colours text.
    // Both the identity check and the contrast loops read this list.
    const std::vector<std::pair<const Colour*, const Colour*>> hues = {
        {&palette::caution(), &palette::warning()},
        {&palette::positive(), &palette::success()},
        {&palette::negative(), &palette::failure()},
        {&palette::accent(), &palette::linkText()},
        {&palette::glyphWorking(), &palette::workingText()}};
    for (const auto& [hue, text] : hues) EXPECT_EQ(&palette::asText(*hue), text);
    // Other colours come back unchanged. As warning is among them, applying asText() twice to
    // caution still ends at warning.
    for (const Colour* other : {&palette::secondaryLabel(), &palette::meterHigh(), &palette::warning()})
        EXPECT_EQ(&palette::asText(*other), other) << "only the semantic hues have a text member";

    for (const bool dark : {false, true}) {
        const desktop::AppearanceOptions appearance{.dark = dark};
        const QColor window = palette::windowBackground().resolved(appearance);
        const QColor hud = HudTint::forAppearance(appearance, true).fill;
        for (const auto& [hue, text] : hues) {
            // The hue itself, not its text member, tints the ground. The blends below use 0.16,
            // just under a sixth, which brings the ground closer to the text and so makes a harder
            // case than the plain window.
            const QColor vivid = hue->resolved(appearance);
            // Pills, chips and boxes tint their ground with their own hue, up to a sixth.
            const std::vector<std::pair<const char*, QColor>> surfaces = {
                {"window", window},
                {"hud", hud},
                {"settings", palette::settingsBackground().resolved(appearance)},
                {"group", palette::settingsGroupFill().resolved(appearance)},
                {"field", palette::fieldBackground().resolved(appearance)},
                {"face", palette::controlFace().resolved(appearance)},
                {"explain card", palette::explainCardFill().resolved(appearance)},
                {"tinted window", blend(window, vivid, 0.16)},
                {"tinted hud", blend(hud, vivid, 0.16)}};
            // The floor of 4.5 to 1 is the WCAG AA ratio for normal-sized text. Five hues on nine
            // surfaces in two appearances make 90 checks, so darkening or lightening one ground
            // can fail several rows.
            for (const auto& [name, surface] : surfaces)
                EXPECT_GE(testing::contrastRatio(text->resolved(appearance), surface), 4.5)
                    << hue->resolved(appearance).name().toStdString() << " as text on " << name
                    << (dark ? " dark" : " light");
        }
    }
}

TEST(Palette, BlendsMoveTowardTheirTarget) {
    // 35 percent of the way from 0 to 255 is 89.25, which becomes 89. An amount of 0 must give
    // back the first colour exactly.
    EXPECT_EQ(blend(QColor(0, 0, 0), QColor(255, 255, 255), 0.35).red(), 89);
    EXPECT_EQ(blend(QColor(200, 100, 0), QColor(0, 0, 0), 0.0), QColor(200, 100, 0));
}

}  // namespace
}  // namespace glim::app
