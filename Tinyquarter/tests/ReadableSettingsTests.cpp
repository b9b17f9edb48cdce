/*
 * Opens the real settings window in a temporary home and judges it by the pixels it draws: text
 * contrast on every page, then the grounds, inks and edges of particular controls. The fixture
 * builds the window on first use, switches the process-wide appearance and collects text samples;
 * the tests map widget rectangles into window coordinates and read colours from a grab. A grab is
 * a still picture, so each pass has to switch the appearance first and grab afterwards. Most
 * passes also save a picture under the build tree for viewing.
 */
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/Settings/Approvals/ApprovalsPage.hpp"
#include "Tinyquarter/Settings/Approvals/StandingInstructionField.hpp"
#include "Tinyquarter/Settings/General/GeneralPage.hpp"
#include "Tinyquarter/Settings/Harnesses/HarnessesPage.hpp"
#include "Tinyquarter/Widgets/SegmentedControl.hpp"
#include "Tinyquarter/tests/SettingsPagesFixture.hpp"
#include "Tinyquarter/tests/TextContrast.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionButton>

namespace glim::app {
namespace {

using glim::testing::ScopedEnvironment;
using testing::contrastRatio;
using testing::describe;
using testing::relativeLuminance;
using testing::TextSample;

// The least contrast ratio accepted for text, disabled segments included. Edges and neighbouring
// faces have lower limits, written where they are checked.
constexpr double readable = 4.5;

// The whole settings window as the shell opens it, the Harnesses page included, in a home of its
// own; the island switched off, so that its segments and event boxes show disabled.
class ReadableSettingsTest : public SettingsPagesTest {
protected:
    // Only prepares the environment and the context. The window is built later by whole(), so it
    // starts with these values already in place.
    ReadableSettingsTest() {
        environment.set("HOME", dir.path("home"));
        // A search path of one directory under the temporary home keeps tools installed on the
        // machine from being found through it.
        environment.set("PATH", dir.path("bin"));
        environment.set("XDG_CONFIG_HOME", dir.path("home/.config"));
        context.iconRenderer =
            std::make_shared<AgentIconRenderer>(OfficeArtLocation(art + "/art-manifest.json", art));
        // The test of disabled segments relies on this mode: with the island on, its assertion
        // that the segments are disabled would not hold.
        context.islandPreferences = [] {
            IslandPreferences off;
            off.mode = IslandPreferences::Mode::off;
            return off;
        };
        context.layout = [] { return OfficePresentation::floatingOffice; };
    }

    // The first call builds and presents the window, later calls return the same one. Pages,
    // controls and pointers taken from it therefore stay comparable throughout a test.
    SettingsWindow& whole() {
        if (!window_) {
            window_ = std::make_unique<SettingsWindow>(
                context, dialogs,
                HarnessesPage::Diagnostics::standard(
                    hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application)));
            window_->present();
        }
        return *window_;
    }

    void appear(bool dark) {
        desktop::Appearance::shared().report({.dark = dark});
        // Delivers the pending style and paint events, so that a grab taken next shows the new
        // colours.
        QApplication::processEvents();
    }

    // Every text of the page on show, scrolled through from top to bottom.
    std::vector<TextSample> pageTexts(int index) {
        whole().selectPage(index);
        QApplication::processEvents();
        auto& page = whole().page(index);
        QScrollBar* bar = page.verticalScrollBar();
        std::vector<TextSample> samples;
        // Stops overlap by 60 pixels, so a line cut off at the foot of one view is whole in the
        // next. With a viewport of 400 and a maximum of 900 the positions are 0, 340, 680 and
        // 1020, the last clamped to 900. The minimum step of 1 keeps the loop moving when the
        // viewport is 60 high or less.
        for (int position = 0;; position += std::max(1, page.viewport()->height() - 60)) {
            bar->setValue(std::min(position, bar->maximum()));
            QApplication::processEvents();
            // Samples the whole window and not only the page, so the sidebar is measured too,
            // again at every stop.
            for (TextSample& sample : testing::shownTexts(whole())) samples.push_back(std::move(sample));
            // Compares the unclamped position, so the bottom is sampled before the loop ends. A
            // page that doesn't scroll has a maximum of 0 and is sampled once.
            if (position >= bar->maximum()) break;
        }
        // Back to the top, so a picture saved afterwards shows the start of the page.
        bar->setValue(0);
        return samples;
    }

    // The window, or `shown` of it, into the build tree.
    void saveShot(const std::string& name, bool dark, QWidget* shown = nullptr) {
        const std::string folder = std::string(GLIM_BUILD_TREE) + "/test-output/settings";
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/readable-" + name + (dark ? "-dark" : "-light") + ".png";
        // A pop-up list takes the size its box gives it as it opens.
        if (shown)
            glim::testing::saveGrab(*shown, shown->size(), file);
        else
            glim::testing::saveGrab(whole(), glim::testing::askedSize(whole()), file);
    }

    // Makes a label fit for a file name: "Live Activities" becomes "live-activities". The
    // parameter is a copy, so the caller's label is untouched.
    static std::string slug(std::string label) {
        std::replace(label.begin(), label.end(), ' ', '-');
        // The lambda takes an unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold for bytes outside ASCII.
        std::transform(label.begin(), label.end(), label.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return label;
    }

    const std::string art = GLIM_ART_BUILD_DIR;
    ScopedEnvironment environment;
};

TEST_F(ReadableSettingsTest, EveryTextOfEveryPageReadsAtFourAndAHalfToOneInBothAppearances) {
    // Builds the window now, so that its worker is under way before the wait below.
    whole();
    ASSERT_NE(whole().harnessesPage(), nullptr);
    // The facts of this empty home arrive on a worker; the page then shows its harness rows.
    ASSERT_TRUE(glim::testing::settle([&] { return whole().harnessesPage()->state().facts.has_value(); }));
    for (const bool dark : {false, true}) {
        appear(dark);
        std::size_t measured = 0;
        for (int index = 0; index < whole().pageCount(); ++index) {
            const std::vector<TextSample> samples = pageTexts(index);
            measured += samples.size();
            for (const TextSample& sample : samples)
                EXPECT_GE(sample.ratio, readable)
                    << (dark ? "dark " : "light ") << whole().label(index) << ": " << describe(sample);
            // pageTexts() has left this page selected and scrolled to its top, which is what the
            // picture shows.
            saveShot(slug(whole().label(index)), dark);
        }
        // Headers, rows, captions, the sidebar and the controls of eight pages.
        EXPECT_GT(measured, 200u);
    }
}

TEST_F(ReadableSettingsTest, TheToolkitsControlsTakeTheAppearanceAndDisabledSegmentsStayReadable) {
    whole().selectPage(0);
    const auto segments = whole().generalPage().findChildren<SegmentedControl*>();
    ASSERT_EQ(segments.size(), 2);
    // The second light pass catches a control that takes the dark colours and then keeps them.
    for (const bool dark : {false, true, false}) {
        appear(dark);
        // One picture serves all samples of the pass, so colours compared with each other come
        // from the same moment.
        const QImage picture = whole().grab().toImage();
        const auto sampleOf = [&](const QWidget& widget, const QRect& rect, const std::string& text) {
            return testing::sampleText(picture, testing::shownRect(widget, rect, whole()), text);
        };
        // Faces of buttons and pop-ups and the inside of check boxes: light in light, dark in dark.
        std::vector<TextSample> faces;
        for (const QWidget* control : whole().generalPage().findChildren<QWidget*>()) {
            if (!control->isVisibleTo(&whole())) continue;
            // A segment is recognised by its parent, whatever its own class; qobject_cast gives
            // null for a missing parent. The inset of 4 pixels keeps borders and rounded corners
            // out of the sampled face.
            if (qobject_cast<const QComboBox*>(control) || qobject_cast<const QPushButton*>(control) ||
                qobject_cast<const SegmentedControl*>(control->parentWidget())) {
                faces.push_back(
                    sampleOf(*control, control->rect().adjusted(4, 4, -4, -4), testing::shownText(*control)));
            } else if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
                faces.push_back(
                    sampleOf(*box, testing::indicatorRect(*box), box->accessibleName().toStdString()));
            }
        }
        // A control scrolled partly or wholly out of view leaves a sliver or nothing to sample.
        // Such faces go before the count below, which makes sure enough real ones remain.
        std::erase_if(faces,
                      [](const TextSample& face) { return face.area.width() < 4 || face.area.height() < 4; });
        ASSERT_GT(faces.size(), 8u);
        for (const TextSample& face : faces) {
            if (dark)
                EXPECT_LT(relativeLuminance(face.ground), 0.1) << "dark " << describe(face);
            else
                EXPECT_GT(relativeLuminance(face.ground), 0.7) << "light " << describe(face);
        }
        // "Agent Glim", "Live Activities", "Superhero landing" and "Walking", all disabled while
        // the island is off: readable, and still plainly fainter than an enabled pop-up's title.
        std::vector<TextSample> disabled;
        for (const SegmentedControl* control : segments) {
            for (int index = 0; index < control->count(); ++index) {
                QAbstractButton& segment = control->segment(index);
                // Checked before sampling, since an enabled segment would make the comparison with
                // the enabled pop-up below meaningless.
                ASSERT_FALSE(segment.isEnabled()) << segment.text().toStdString();
                disabled.push_back(
                    sampleOf(segment, testing::textRect(segment), segment.text().toStdString()));
            }
        }
        ASSERT_EQ(disabled.size(), 4u);
        QComboBox* popUp = nullptr;
        for (QComboBox* candidate : whole().generalPage().findChildren<QComboBox*>()) {
            // There is no break, so the last enabled and visible pop-up is used. It must be
            // enabled, both as the measure for the faint titles and to open its list.
            if (candidate->isEnabled() && candidate->isVisibleTo(&whole())) popUp = candidate;
        }
        ASSERT_NE(popUp, nullptr);
        const TextSample enabledTitle =
            sampleOf(*popUp, testing::textRect(*popUp), testing::shownText(*popUp));
        for (const TextSample& segment : disabled) {
            EXPECT_GE(segment.ratio, readable) << (dark ? "dark " : "light ") << describe(segment);
            // Compares ink with ink and not with the ground: equal inks give a ratio of 1, so more
            // than 1.5 proves a visible difference between disabled and enabled titles.
            EXPECT_GT(contrastRatio(segment.ink, enabledTitle.ink), 1.5)
                << describe(segment) << " against " << describe(enabledTitle);
        }
        // The pop-up's list is a window of its own and takes the appearance too.
        popUp->showPopup();
        QApplication::processEvents();
        QAbstractItemView& list = *popUp->view();
        // The list is grabbed itself because the window's picture doesn't contain it, and its
        // whole rectangle is sampled for ground and ink.
        const QImage shown = list.grab().toImage();
        const TextSample item = testing::sampleText(shown, shown.rect(), popUp->currentText().toStdString());
        if (dark)
            EXPECT_LT(relativeLuminance(item.ground), 0.1) << "dark list " << describe(item);
        else
            EXPECT_GT(relativeLuminance(item.ground), 0.7) << "light list " << describe(item);
        EXPECT_GE(item.ratio, readable) << describe(item);
        // Saved while the list is still open; it is then closed so that the next pass starts
        // without it.
        saveShot("pop-up-list", dark, list.window());
        popUp->hidePopup();
    }
}

// An unticked check box is its edge on its row: the edge stands 3:1 off the row it lies on, light
// and dark, enabled or not.
TEST_F(ReadableSettingsTest, UntickedCheckBoxesShowTheirEdgeOnTheirRowInBothAppearances) {
    // Page 0 is the one that generalPage() returns, so it must be on show for its boxes to appear
    // in the grab.
    whole().selectPage(0);
    QApplication::processEvents();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        appear(dark);
        const QImage picture = whole().grab().toImage();
        int measured = 0;
        for (const QCheckBox* box : whole().generalPage().findChildren<QCheckBox*>()) {
            // A ticked box is left out because its filled face, not its edge, makes it visible.
            if (!box->isVisibleTo(&whole()) || box->isChecked()) continue;
            QStyleOptionButton option;
            option.initFrom(box);
            // The style decides where the indicator lies inside the box, and it needs an option
            // carrying the box's current rectangle and state to work that out.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            const QRect shown = testing::shownRect(*box, indicator, whole());
            // A rectangle that shrank was clipped by the view, so its left column would no longer
            // be the indicator's edge.
            if (shown.size() != indicator.size()) continue;
            ++measured;
            const int y = shown.center().y();
            // Read at mid-height, away from the rounded corners: the leftmost column is the edge,
            // and 3 pixels further left lies the row. Widget coordinates index the picture
            // directly, which counts on one picture pixel per unit.
            const QColor edge = picture.pixelColor(shown.left(), y);
            const QColor row = picture.pixelColor(shown.left() - 3, y);
            EXPECT_GE(contrastRatio(edge, row), 3.0)
                << box->accessibleName().toStdString() << (box->isEnabled() ? "" : " (disabled)") << ": edge "
                << edge.name().toStdString() << " on " << row.name().toStdString();
        }
        // Boxes may be skipped above, so this keeps the test from passing with nothing measured.
        EXPECT_GE(measured, 2);
        saveShot("check-boxes", dark);
    }
}

// The chosen segment is told from the others at a glance and the same way in both appearances: a
// blue face under a white title, the others plain.
TEST_F(ReadableSettingsTest, TheChosenSegmentStandsApartFromTheOthersInBothAppearances) {
    // Finds the page by its label, so the order of pages may change. If no label matched, the
    // selection would stay where it was and the reference cast below would throw std::bad_cast.
    for (int index = 0; index < whole().pageCount(); ++index) {
        if (whole().label(index) == "Approvals") whole().selectPage(index);
    }
    SegmentedControl& status =
        dynamic_cast<ApprovalsPage&>(whole().page(whole().selectedIndex())).statusControl();
    // Indexes count from zero, so this is the third segment; segments[2] below must follow any
    // change here.
    status.setSelectedSegment(2);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        appear(dark);
        const QImage picture = whole().grab().toImage();
        std::vector<TextSample> segments;
        for (int index = 0; index < status.count(); ++index) {
            QAbstractButton& segment = status.segment(index);
            // The inset of 3 pixels leaves the segment's border out of the sample, so the ground
            // is that of the face.
            segments.push_back(testing::sampleText(
                picture, testing::shownRect(segment, segment.rect().adjusted(3, 3, -3, -3), whole()),
                segment.text().toStdString()));
        }
        // Taken once the vector is full, since a later push_back could move its elements. The loop
        // below tells the chosen sample from the others by this address.
        const TextSample& chosen = segments[2];
        EXPECT_GE(chosen.ratio, readable) << describe(chosen);
        // A grey has equal red and blue and fails; with red at 40, blue must be at least 121 of
        // 255.
        EXPECT_GT(chosen.ground.blue(), chosen.ground.red() + 80) << describe(chosen) << ": blue in both";
        for (const TextSample& other : segments) {
            if (&other == &chosen) continue;
            EXPECT_GE(contrastRatio(chosen.ground, other.ground), 3.0)
                << describe(chosen) << " beside " << describe(other);
            // Telling the segments apart must not cost legibility, so the plain ones meet the text
            // limit as well.
            EXPECT_GE(other.ratio, readable) << describe(other);
        }
        saveShot("segments", dark);
    }
}

// The standing instructions' text boxes lie on their group's fill in the same colour: their edge
// alone tells them from it, at 2:1 or more on either side of it, light and dark.
TEST_F(ReadableSettingsTest, TheStandingInstructionBoxesShowTheirEdgeInBothAppearances) {
    for (int index = 0; index < whole().pageCount(); ++index) {
        if (whole().label(index) == "Approvals") whole().selectPage(index);
    }
    QApplication::processEvents();
    // Collected once for both appearances, so the same boxes are compared in light and dark. The
    // list also holds fields that aren't on show, which the loop skips.
    const auto fields = whole().page(whole().selectedIndex()).findChildren<StandingInstructionField*>();
    ASSERT_GE(fields.size(), 2);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        appear(dark);
        const QImage picture = whole().grab().toImage();
        int measured = 0;
        for (const StandingInstructionField* field : fields) {
            if (!field->isVisibleTo(&whole())) continue;
            ++measured;
            // The edge belongs to the widget around the text view, so that parent is measured and
            // not the view itself.
            const QWidget& box = *field->textView().parentWidget();
            const QRect shown = testing::shownRect(box, box.rect(), whole());
            // Unlike the check boxes, a clipped box stops the test: both must be fully on show, or
            // the left column would not be the edge.
            ASSERT_EQ(shown.size(), box.size()) << field->title();
            const int y = shown.center().y();
            // With the box's left side at 100, the edge is read at 100, the inside at 102 and the
            // outside at 97, so the edge may be at most 2 pixels wide for the inside sample to
            // miss it.
            const QColor edge = picture.pixelColor(shown.left(), y);
            const QColor inside = picture.pixelColor(shown.left() + 2, y);
            const QColor outside = picture.pixelColor(shown.left() - 3, y);
            EXPECT_GE(contrastRatio(edge, inside), 2.0)
                << field->title() << ": edge " << edge.name().toStdString() << " in "
                << inside.name().toStdString();
            EXPECT_GE(contrastRatio(edge, outside), 2.0)
                << field->title() << ": edge " << edge.name().toStdString() << " on "
                << outside.name().toStdString();
        }
        // An exact count, so a box that vanished or an extra one that appeared fails here even
        // when all measured edges pass.
        EXPECT_EQ(measured, 2) << "Away's two boxes";
        saveShot("standing-instructions", dark);
    }
}

}  // namespace
}  // namespace glim::app
