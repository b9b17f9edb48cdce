#pragma once

#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace glim::testing {

// The size `view` asks for: its size hint, as tall as its width needs, within its own bounds.
inline QSize askedSize(const QWidget& view) {
    QSize asked = view.sizeHint();
    if (view.hasHeightForWidth()) asked.setHeight(view.heightForWidth(asked.width()));
    return asked.expandedTo(view.minimumSize()).boundedTo(view.maximumSize());
}

// `view` on `ground` at `scale` times its size, as a screen of that density shows it.
inline QImage renderedPicture(QWidget& view, double scale, const QColor& ground = Qt::transparent,
                              QWidget::RenderFlags flags = QWidget::DrawWindowBackground |
                                                           QWidget::DrawChildren) {
    QImage picture((QSizeF(view.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(ground);
    view.render(&picture, {}, {}, flags);
    return picture;
}

inline bool allOneColour(const QImage& picture) {
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if (row[x] != first) return false;
    }
    return true;
}

// Writes `picture` as a PNG for a person to judge, and fails the test where it cannot show a
// working view: a view that asks for no room, a picture of another size than `asked` (in the
// view's own pixels, whatever the picture's density), or one drawn in a single colour.
inline void savePicture(const QImage& picture, QSize asked, const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    EXPECT_FALSE(asked.isEmpty()) << name << ": the view asks for " << asked.width() << "x" << asked.height();
    ASSERT_FALSE(picture.isNull()) << name << ": nothing was drawn";
    const QSize drawn = picture.deviceIndependentSize().toSize();
    EXPECT_EQ(drawn, asked) << name << ": drawn " << drawn.width() << "x" << drawn.height() << ", asked "
                            << asked.width() << "x" << asked.height();
    EXPECT_FALSE(allOneColour(picture)) << name << ": all of one colour";
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
}

// What `view` shows now, as its window would put it on the screen.
inline void saveGrab(QWidget& view, const std::filesystem::path& file) {
    savePicture(view.grab().toImage(), view.size(), file);
}

}  // namespace glim::testing
