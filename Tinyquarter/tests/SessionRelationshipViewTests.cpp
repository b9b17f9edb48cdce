/*
 * Feeds hand-built cards to a SessionRelationshipView and checks the labels and buttons it shows,
 * the callbacks its clicks reach, and when the strip hides or rebuilds. The tests create their own
 * view, change it through showCard or a setter, then look child widgets up by object name. The Qt
 * application from SetUp must exist before a view is constructed.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Activity/SessionRelationshipView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

namespace glim::app {
namespace {

const HarnessID claude{"claude-code"};

// The status text stays "working" whatever glyph is passed, so tests that vary the glyph show what
// the view does with the glyph alone. Object names in the view end in the native id, as in
// "relationship-child-a".
SessionCard::RelatedSession related(const std::string& native, GlyphState glyph, bool available = true) {
    return {.session = {claude, native},
            .name = "agent " + native,
            .status = "working",
            .variant = SpriteVariantID::neutral(),
            .glyph = glyph,
            .isAvailable = available};
}

SessionCard family(std::vector<SessionCard::RelatedSession> children,
                   std::optional<SessionCard::RelatedSession> parent = std::nullopt) {
    SessionCard card;
    card.session = {claude, "self"};
    card.children = std::move(children);
    card.parent = std::move(parent);
    return card;
}

// The leading :: is needed: inside glim::app a plain testing would find glim::testing before the
// GoogleTest namespace.
class SessionRelationshipViewTest : public ::testing::Test {
protected:
    void SetUp() override { glim::testing::qtApplication(); }

    template <typename T>
    T* find(SessionRelationshipView& view, const std::string& name) {
        // Widgets released with deleteLater remain children until this event is delivered. Without
        // the flush, findChild could return a button built for an earlier card.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.findChild<T*>(QString::fromStdString(name));
    }
    std::vector<std::string> texts(SessionRelationshipView& view) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<std::string> result;
        for (auto* label : view.findChildren<TextLabel*>()) result.push_back(label->text().toStdString());
        return result;
    }
};

TEST_F(SessionRelationshipViewTest, NamesOneOrSeveralSubagents) {
    SessionRelationshipView view;
    EXPECT_TRUE(view.isHidden());
    view.showCard(family({related("a", GlyphState::working)}));
    EXPECT_FALSE(view.isHidden());
    // The exact match also shows that the name "agent a" is not drawn as a TextLabel.
    EXPECT_EQ(texts(view), (std::vector<std::string>{"Subagent", "working"}));
    view.showCard(family({related("a", GlyphState::working), related("b", GlyphState::quiet),
                          related("c", GlyphState::blocked)}));
    EXPECT_EQ(texts(view).front(), "Subagents");
    EXPECT_TRUE(find<QWidget>(view, "relationship-child-c"));
    // This direct lookup relies on the find call just above having flushed old widgets; otherwise
    // dots from the previous card could be counted too.
    EXPECT_EQ(view.findChildren<QWidget*>("relationship-dot").size(), 3);
    view.showCard(family({}));
    EXPECT_TRUE(view.isHidden());
}

TEST_F(SessionRelationshipViewTest, AnUnavailableParentCannotBePressed) {
    SessionRelationshipView view;
    std::vector<std::string> selected;
    view.onSelectSession = [&](const SessionID& id) { selected.push_back(id.native); };
    view.showCard(family({}, related("p", GlyphState::quiet, false)));
    auto* parent = find<PaneButton>(view, "relationship-parent-p");
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->text().toStdString(), "Subagent of agent p");
    EXPECT_FALSE(parent->isEnabled());
    EXPECT_EQ(parent->toolTip().toStdString(), "Parent session is unavailable");
    parent->click();
    EXPECT_TRUE(selected.empty());

    view.showCard(family({related("a", GlyphState::working)}, related("p", GlyphState::quiet)));
    // Buttons are looked up again after showCard, because pointers from the earlier build may no
    // longer be valid.
    find<PaneButton>(view, "relationship-parent-p")->click();
    find<PaneButton>(view, "relationship-child-a")->click();
    EXPECT_EQ(selected, (std::vector<std::string>{"p", "a"}));
    // No showCard follows, so the existing button must notice the cleared callback when it is
    // clicked, and do nothing.
    view.onSelectSession = nullptr;
    find<PaneButton>(view, "relationship-child-a")->click();
    EXPECT_EQ(selected.size(), 2u);
}

TEST_F(SessionRelationshipViewTest, OnlyAnErroredSubagentWithADismissHandlerGetsDismiss) {
    SessionRelationshipView view;
    view.showCard(family({related("e", GlyphState::errored), related("w", GlyphState::working),
                          related("b", GlyphState::blocked)}));
    EXPECT_FALSE(find<PaneButton>(view, "dismiss-subagent-e"));
    std::vector<std::string> dismissed;
    // Setting the handler must add the button by itself, since the card is not shown again before
    // the lookup.
    view.setOnDismissSession([&](const SessionID& id) { dismissed.push_back(id.native); });
    auto* dismiss = find<PaneButton>(view, "dismiss-subagent-e");
    ASSERT_TRUE(dismiss);
    EXPECT_FALSE(find<PaneButton>(view, "dismiss-subagent-w"));
    EXPECT_FALSE(find<PaneButton>(view, "dismiss-subagent-b"));
    EXPECT_EQ(dismiss->toolTip().toStdString(),
              "Remove from Glimagents. Reappears if the subagent reports activity.");
    EXPECT_EQ(dismiss->accessibleName().toStdString(), "Dismiss errored subagent agent e");
    dismiss->click();
    EXPECT_EQ(dismissed, (std::vector<std::string>{"e"}));
}

TEST_F(SessionRelationshipViewTest, FlagsRebuildOnlyWhenTheyChange) {
    SessionRelationshipView view;
    view.showCard(family({related("a", GlyphState::working)}, related("p", GlyphState::quiet)));
    const int builds = view.buildCount();
    // Both flags start out true, so setting them to true again must not count as a build.
    view.setShowsFamily(true);
    view.setShowsParent(true);
    EXPECT_EQ(view.buildCount(), builds);
    view.setShowsFamily(false);
    EXPECT_TRUE(view.isHidden());
    view.setShowsFamily(true);
    EXPECT_FALSE(view.isHidden());
    view.setShowsParent(false);
    EXPECT_FALSE(find<PaneButton>(view, "relationship-parent-p"));
    // Three real changes give three builds: family off, family on, parent off.
    EXPECT_EQ(view.buildCount(), builds + 3);
    // With the parent switched off and no children left, nothing remains to show, so the strip
    // hides although the card has a parent.
    view.showCard(family({}, related("p", GlyphState::quiet)));
    EXPECT_TRUE(view.isHidden());
}

TEST_F(SessionRelationshipViewTest, PicturesOfTheStrip) {
    for (bool dark : {false, true}) {
        SessionRelationshipView view;
        // Without a handler the errored row would have no dismiss button in the picture.
        view.setOnDismissSession([](const SessionID&) {});
        auto errored = related("e", GlyphState::errored);
        errored.status = "errored";
        view.showCard(family({related("a", GlyphState::working), errored}, related("p", GlyphState::quiet)));
        view.setFixedWidth(320);
        testing::writePicture(view, "summary", "relationship-strip", dark);
    }
}

}  // namespace
}  // namespace glim::app
