#pragma once

#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <string>
#include <vector>

#include <QWidget>

class QVBoxLayout;

// The blocks and rows every settings page is built from. Every text goes through TextLabel, so
// nothing is read as markup.
namespace glim::app::settingsForm {

inline constexpr int rowHeightWithSubtitle = 48;
inline constexpr int rowHeight = 36;
// What a block has of the page's width: 20 points in from each side.
inline constexpr int blockWidth = 600;

// A wrapping label made tall enough for its lines at `width`: the page's width is fixed, and a
// scrolling column would otherwise give it one line.
TextLabel* fitted(TextLabel* label, int width);

// A rounded box of rows with hairlines between them, painted from the palette.
class Group : public QWidget {
    Q_OBJECT

public:
    Group();
    // A separator first when the group already holds a row.
    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* stack_;
    std::vector<QWidget*> rows_;
};

// The hairline between two rows, 14 points in from the left.
class Separator : public QWidget {
    Q_OBJECT

public:
    Separator();

protected:
    void paintEvent(QPaintEvent* event) override;
};

struct Row {
    QWidget* view;
    // Hidden when the row has no subtitle.
    TextLabel* subtitle;
    // One line.
    TextLabel* title;
};

QWidget* pageHeader(const std::string& title, const std::string& subtitle);
Row row(const std::string& title, const std::string& subtitle = "", QWidget* trailing = nullptr,
        QWidget* leading = nullptr, int indent = 0);
QWidget* sectionLabel(const std::string& text, QWidget* accessory = nullptr);
QWidget* note(const std::string& text);
TextLabel* caption(const std::string& text);
QWidget* inset(QWidget* content, int inset);
TextLabel* monospacedLabel(const std::string& text, double points);

// A status line led by a painted dot of `colour`.
class StatusText : public QWidget {
    Q_OBJECT

public:
    StatusText(const std::string& text, const Colour& colour, double points);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Colour& colour_;
    TextLabel* label_;
};

}  // namespace glim::app::settingsForm
