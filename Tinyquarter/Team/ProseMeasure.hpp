#pragma once

#include <limits>

#include <QFont>
#include <QString>

namespace glim::app {

// Prose laid out only as far as what shows of it needs: a long text is laid out in ever longer
// prefixes until one reaches past that, since laying out costs in proportion to the whole text
// even when only its first lines are asked for.

// The height of `text` word-wrapped at `width`, rounded up, exactly as `QFontMetricsF::boundingRect`
// with `Qt::TextWordWrap` gives it; past `enough`, the height so far (what folds shows the same
// however tall the text is beyond). No prefix is taller than the whole text.
double proseHeight(const QString& text, const QFont& font, double width,
                   double enough = std::numeric_limits<double>::infinity());

// `text` folded to its first `lines` lines at `width`, the last cut with an ellipsis; the whole
// text when it has no more lines.
QString foldedProse(const QString& text, const QFont& font, double width, int lines);

}  // namespace glim::app
