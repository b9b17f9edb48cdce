#pragma once

#include <filesystem>
#include <optional>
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

inline std::string sizeText(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Why `picture` cannot show a working view that asks for `asked` (in its own pixels, whatever the
// picture's density), if it cannot.
inline std::optional<std::string> pictureFault(const QImage& picture, QSize asked) {
    if (asked.isEmpty()) return "the view asks for " + sizeText(asked);
    if (picture.isNull()) return "nothing was drawn";
    if (const QSize drawn = picture.deviceIndependentSize().toSize(); drawn != asked)
        return "drawn " + sizeText(drawn) + ", asked " + sizeText(asked);
    if (allOneColour(picture)) return "all of one colour";
    return std::nullopt;
}

// Writes `picture` as a PNG for a person to judge, and fails the test where it cannot show a
// working view (`pictureFault`); such a picture is written too, for a look at what went wrong.
inline void savePicture(const QImage& picture, QSize asked, const std::filesystem::path& file) {
    const std::optional<std::string> fault = pictureFault(picture, asked);
    EXPECT_FALSE(fault) << file.filename().string() << ": " << fault.value_or("");
    if (picture.isNull()) return;
    std::filesystem::create_directories(file.parent_path());
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
}

// What `view` shows now, as its window would put it on the screen; `asked` is the size the test
// gave it or the size it asks for (`askedSize`), so a view drawn at another size fails.
inline void saveGrab(QWidget& view, QSize asked, const std::filesystem::path& file) {
    savePicture(view.grab().toImage(), asked, file);
}

}  // namespace glim::testing
