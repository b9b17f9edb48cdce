#pragma once

#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace glim::app::testing {

// WCAG's relative luminance of an opaque sRGB colour.
inline double relativeLuminance(const QColor& colour) {
    const auto linear = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

inline double contrastRatio(const QColor& a, const QColor& b) {
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// What one text shows in a picture: the ground is the colour most pixels of its area have, the ink
// the pixel that stands out from it most (a glyph's stem, wherever the text is drawn solid).
struct TextSample {
    std::string text;
    QRect area;
    QColor ground;
    QColor ink;
    double ratio = 1;
};

inline TextSample sampleText(const QImage& picture, const QRect& area, std::string text) {
    TextSample sample{std::move(text), area, {}, {}, 1};
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y) | 0xFF000000u];
    if (counts.empty()) return sample;
    sample.ground =
        QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                        })->first);
    sample.ink = sample.ground;
    for (const auto& [rgb, count] : counts) {
        const double ratio = contrastRatio(QColor::fromRgb(rgb), sample.ground);
        if (ratio > sample.ratio) {
            sample.ratio = ratio;
            sample.ink = QColor::fromRgb(rgb);
        }
    }
    return sample;
}

// The text a widget shows; empty for one that shows none.
inline std::string shownText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const TextLabel*>(&widget)) return label->text().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text().toStdString();
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget))
        return combo->currentText().toStdString();
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) return field->text().toStdString();
    return {};
}

// Where a widget draws its text, leaving out the frames and faces of the toolkit's controls.
inline QRect textRect(const QWidget& widget) {
    QStyle* style = widget.style();
    if (const auto* check = qobject_cast<const QCheckBox*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    }
    if (const auto* push = qobject_cast<const QPushButton*>(&widget); push && !push->isFlat()) {
        QStyleOptionButton option;
        option.initFrom(push);
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, push).adjusted(2, 2, -2, -2);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        QStyleOptionFrame option;
        option.initFrom(field);
        return style->subElementRect(QStyle::SE_LineEditContents, &option, field);
    }
    return widget.rect();
}

// The inside of a check box's box, within its frame.
inline QRect indicatorRect(const QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    return box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box).adjusted(3, 3, -3, -3);
}

// `rect` of `widget` in `window`'s coordinates, cut to what the widget's ancestors let show.
inline QRect shownRect(const QWidget& widget, const QRect& rect, const QWidget& window) {
    QRect shown(widget.mapTo(&window, rect.topLeft()), rect.size());
    for (const QWidget* node = &widget; node && node != &window; node = node->parentWidget())
        shown &= QRect(node->mapTo(&window, QPoint(0, 0)), node->size());
    return shown & window.rect();
}

// Every text `window` and its children show, each measured in `picture`, where the window's top
// left corner is at `origin` (a screenshot of the screen shows what a compositor made of it).
inline std::vector<TextSample> shownTexts(QWidget& window, const QImage& picture, QPoint origin) {
    std::vector<TextSample> samples;
    std::vector<QWidget*> widgets{&window};
    for (QWidget* child : window.findChildren<QWidget*>()) widgets.push_back(child);
    for (const QWidget* widget : widgets) {
        if (!widget->isVisibleTo(&window)) continue;
        std::string text = shownText(*widget);
        const QRect area = shownRect(*widget, textRect(*widget), window).translated(origin) & picture.rect();
        // A sliver at a scrolled edge shows no readable text.
        if (text.empty() || area.width() < 8 || area.height() < 8) continue;
        samples.push_back(sampleText(picture, area, std::move(text)));
    }
    return samples;
}

// Every text `window` shows now, each measured in one picture of the window.
inline std::vector<TextSample> shownTexts(QWidget& window) {
    return shownTexts(window, window.grab().toImage(), QPoint(0, 0));
}

// "ink #rrggbb on #rrggbb, 3.2:1" for failure messages.
inline std::string describe(const TextSample& sample) {
    return "\"" + sample.text + "\": ink " + sample.ink.name().toStdString() + " on " +
           sample.ground.name().toStdString() + ", " + std::to_string(sample.ratio) + ":1";
}

}  // namespace glim::app::testing
