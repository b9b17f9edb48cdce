/*
 * Checks the picture helpers against a small view whose content is known: pictureFault() names
 * what is wrong with an image, and savePicture() writes it and fails the running test when it is
 * faulty. The same view drawn blank supplies the faulty picture.
 */
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QPainter>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace glim::testing {
namespace {

// A 40 × 20 view on white, with a black mark unless it is drawn blank.
class MarkedView final : public QWidget {
public:
    explicit MarkedView(bool marked) : marked_(marked) { resize(sizeHint()); }
    QSize sizeHint() const override { return {40, 20}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (marked_) painter.fillRect(QRect(4, 4, 8, 8), Qt::black);
    }

private:
    bool marked_;
};

TEST(PictureFault, NamesWhyAPictureShowsNoWorkingView) {
    qtApplication();
    MarkedView marked(true);
    MarkedView blank(false);
    // At density 2 the 40 × 20 view becomes an image of 80 × 40 pixels.
    const QImage drawn = renderedPicture(marked, 2);
    struct Case {
        std::string name;
        QImage picture;
        QSize asked;
        std::optional<std::string> fault;
    };
    // Sizes in the messages are in view units, not pixels. The cut copy is 80 × 30 pixels and
    // keeps the density of 2, hence "drawn 40x15".
    const std::vector<Case> cases = {
        {"drawn at its size, at twice the density", drawn, {40, 20}, std::nullopt},
        {"drawn blank", renderedPicture(blank, 2), {40, 20}, "all of one colour"},
        {"cut short", drawn.copy(0, 0, 80, 30), {40, 20}, "drawn 40x15, asked 40x20"},
        {"asking for no room", drawn, {0, 20}, "the view asks for 0x20"},
        {"never drawn", QImage(), {40, 20}, "nothing was drawn"},
    };
    for (const Case& each : cases) EXPECT_EQ(pictureFault(each.picture, each.asked), each.fault) << each.name;
}

TEST(SavedPicture, WritesEveryPictureAndFailsTheTestOnAFaultyOne) {
    qtApplication();
    MarkedView marked(true);
    MarkedView blank(false);
    const std::filesystem::path folder = std::filesystem::path(GLIM_TEST_OUTPUT_DIR) / "picture-check";
    // Clears what an earlier run left, so the existence check at the end can only be met by a file
    // written now.
    std::filesystem::remove_all(folder);
    savePicture(renderedPicture(marked, 2), askedSize(marked), folder / "marked.png");
    EXPECT_EQ(QImage(QString::fromStdString((folder / "marked.png").string())).size(), QSize(80, 40));
    // The macro catches the failure that savePicture() raises and passes only if there is exactly
    // one, non-fatal and containing this text.
    EXPECT_NONFATAL_FAILURE(savePicture(renderedPicture(blank, 2), askedSize(blank), folder / "blank.png"),
                            "blank.png: all of one colour");
    // A faulty picture is still written, so it can be looked at after the failure.
    EXPECT_TRUE(std::filesystem::exists(folder / "blank.png"));
}

}  // namespace
}  // namespace glim::testing
