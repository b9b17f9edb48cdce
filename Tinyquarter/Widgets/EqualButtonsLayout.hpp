#pragma once

#include <vector>

#include <QLayout>

namespace glim::app {

// Lays its items side by side at equal widths; when one of them would be cut at its share (its
// size hint, or a minimum width it keeps for a longer title), one above the other, each as wide
// as the row. Hidden items take no place.
class EqualButtonsLayout final : public QLayout {
public:
    explicit EqualButtonsLayout(QWidget* parent = nullptr, int spacing = 8);
    ~EqualButtonsLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    std::vector<QLayoutItem*> shownItems() const;
    // Whether the items stand one above the other at this width of the contents.
    bool stacksAt(int width) const;

    std::vector<QLayoutItem*> items_;
    int spacing_;
};

}  // namespace glim::app
