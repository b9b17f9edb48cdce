#pragma once

#include <vector>

#include <QLayout>

namespace glim::app {

// Lays its items out left to right in lines that wrap at the layout's width, each item at its
// size hint and centred in its line's height, with a gap between items and between lines.
// Hidden items take no place; an item wider than the width gets a line of its own.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int gap = 5, int lineGap = 5);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Before it is given a width, the height it would take at 440 points.
    int heightForWidth(int width) const override {
        return place(QRect(0, 0, width > 0 ? width : 440, 0), false);
    }
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    // The height the items take at the rectangle's width; moves them there when asked.
    int place(const QRect& rect, bool move) const;

    std::vector<QLayoutItem*> items_;
    int gap_;
    int lineGap_;
};

}  // namespace glim::app
