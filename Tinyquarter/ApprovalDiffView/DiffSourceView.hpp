#pragma once

#include "GlimCore/Model/ApprovalFileChange.hpp"

#include <cstddef>
#include <vector>

#include <QString>
#include <QWidget>

namespace glim::app {

// The listing of one proposed change, drawn by hand on 16-point lines: added lines of a diff on
// a green band with "+", removed ones on a red band with "−", context lines without their
// leading space, everything else (and every line of whole contents) as it stands. Widths are
// measured once when it is built and a paint draws only the lines that meet the dirty
// rectangle, so a long preview scrolls at the cost of what is visible. A line longer than
// 2,000 grapheme clusters is drawn cut, with "… N more characters".
class DiffSourceView final : public QWidget {
    Q_OBJECT

public:
    enum class LineKind { added, removed, context, plain };
    struct Line {
        LineKind kind;
        QString text;  // as drawn at the text column: marker taken off, tabs expanded, long lines cut
    };

    static constexpr int lineHeight = 16;
    static constexpr int topInset = 4;
    static constexpr int markerColumn = 8;
    static constexpr int textColumn = 22;
    static constexpr int graphemeLimit = 2000;

    explicit DiffSourceView(const ApprovalFileChange& change, QWidget* parent = nullptr);

    const std::vector<Line>& lines() const { return lines_; }
    bool isDiff() const { return isDiff_; }
    // What the widest line needs, with the listing's margins.
    int contentWidth() const { return contentWidth_; }
    int contentHeight() const { return static_cast<int>(lines_.size()) * lineHeight + 2 * topInset; }
    // The preview as the listing reads it, control characters escaped, tabs and line feeds kept.
    const QString& listingText() const { return listingText_; }
    // How many lines every paint so far has drawn, together.
    std::size_t linesDrawn() const { return linesDrawn_; }

    QSize sizeHint() const override { return {contentWidth_, contentHeight()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Line> lines_;
    bool isDiff_;
    int contentWidth_ = 0;
    QString listingText_;
    std::size_t linesDrawn_ = 0;
};

}  // namespace glim::app
