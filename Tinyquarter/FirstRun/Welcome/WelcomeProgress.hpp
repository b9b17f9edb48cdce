#pragma once

#include <QWidget>

namespace glim::app {

// A row of pills, the current step wide: where the user is in a sequence. Read out as
// "Step n of m".
class WelcomeProgress : public QWidget {
public:
    WelcomeProgress(int step, int count, QWidget* parent = nullptr);

    int step() const { return step_; }
    int count() const { return count_; }
    QSize sizeHint() const override { return {16 * count_ + 4, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int step_;
    int count_;
};

}  // namespace glim::app
