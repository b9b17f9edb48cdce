#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <functional>

#include <QWidget>

namespace glim::app {

// The selectable row of question options and rule kinds: its content inset 6 by 8 points,
// framed in its tone when it is the cursor or bordered, and nothing of its own otherwise.
class QuestionRowView : public QWidget {
    Q_OBJECT

public:
    QuestionRowView(QWidget* content, const Colour& tone, QWidget* parent = nullptr);

    std::function<void()> onClick;

    bool isCursor() const { return cursor_; }
    void setCursor(bool cursor);
    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);
    void setTone(const Colour& tone);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const Colour* tone_;
    bool cursor_ = false;
    bool bordered_ = false;
};

}  // namespace glim::app
