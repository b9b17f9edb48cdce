#pragma once

#include <functional>

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace glim::app {

// A whole number of seconds between two bounds: a field that commits when editing ends (text the
// bounds or a fraction refuse is never committed) and two step buttons that commit at once.
class SteppedNumberField : public QWidget {
    Q_OBJECT

public:
    SteppedNumberField(int minimum, int maximum, const QString& accessibleName, QWidget* parent = nullptr);

    // Shows `value` without committing it; a value the field would refuse (a hand edit of the file)
    // shows as written.
    void setValue(double value);

    QLineEdit& field() const { return *field_; }
    QToolButton& stepUp() const { return *up_; }
    QToolButton& stepDown() const { return *down_; }

    std::function<void(double)> onCommit;

private:
    void step(int by);

    int minimum_;
    int maximum_;
    QLineEdit* field_;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace glim::app
