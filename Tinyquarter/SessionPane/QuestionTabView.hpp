#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <functional>
#include <string_view>

#include <QWidget>

namespace glim::app {

class TextLabel;

// A tab of the question strip: its title in the tone with a bar under it while active, greyed
// once answered; a press calls `onClick`.
class QuestionTabView : public QWidget {
public:
    QuestionTabView(std::string_view title, bool active, bool answered, const Colour& tone,
                    QWidget* parent = nullptr);

    std::function<void()> onClick;

    bool isActive() const { return active_; }
    const TextLabel& label() const { return *label_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TextLabel* label_;
    const Colour* tone_;
    bool active_;
};

}  // namespace glim::app
