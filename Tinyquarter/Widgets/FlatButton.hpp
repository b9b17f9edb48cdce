#pragma once

#include <QPushButton>

namespace glim::app {

// A borderless push button, as a link or a quiet action is drawn, that shows when it has the
// keyboard: the style draws no focus at all for a flat button.
class FlatButton final : public QPushButton {
    Q_OBJECT

public:
    explicit FlatButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glim::app
