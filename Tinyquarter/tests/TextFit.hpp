#pragma once

#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QTextDocumentFragment>
#include <QWidget>

#include <string>
#include <vector>

namespace glim::app::testing {

// What hovering over `widget` shows: its own tooltip or, as Qt passes the event up, the nearest
// enclosing one, as the text a person reads (a plain-text tooltip is handed to Qt as rich text
// with its spaces kept as non-breaking ones).
inline QString hoverText(const QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        const QString tip = widget->toolTip();
        if (tip.isEmpty()) continue;
        QString shown = Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
        return shown.replace(QChar::Nbsp, QLatin1Char(' '));
    }
    return {};
}

// Whether `label` shows less than its text: cut with "…", or given less height than its lines take.
inline bool isCut(const TextLabel& label) {
    return label.isTruncated() ||
           (label.hasHeightForWidth() && label.height() < label.heightForWidth(label.width()));
}

// Whether `label` shows all it holds where it stands under `root`: not cut, and not clipped by
// anything that holds it (a scrolled list's edge, a parent too small).
inline bool showsWhole(const TextLabel& label, const QWidget& root) {
    if (isCut(label)) return false;
    QRect shown(label.mapTo(&root, QPoint(0, 0)), label.size());
    for (const QWidget* node = label.parentWidget(); node && node != &root; node = node->parentWidget())
        shown &= QRect(node->mapTo(&root, QPoint(0, 0)), node->size());
    return (shown & root.rect()).size() == label.size();
}

// Every label shown under `root`, as it is laid out now, that is cut where hovering does not show
// the whole of it.
inline std::vector<std::string> labelsCutWithoutHover(const QWidget& root) {
    std::vector<std::string> cut;
    for (const TextLabel* label : root.findChildren<TextLabel*>()) {
        if (!label->isVisibleTo(&root) || !isCut(*label)) continue;
        if (!hoverText(label).contains(label->text())) cut.push_back("label: " + label->text().toStdString());
    }
    return cut;
}

}  // namespace glim::app::testing
