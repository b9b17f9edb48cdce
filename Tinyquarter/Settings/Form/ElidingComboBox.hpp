#pragma once

#include <QComboBox>

namespace glim::app {

// A pop-up button whose face cuts an entry too long for it with "…", where the toolkit's style
// cuts it off mid-letter and leaves no sign that more follows. The open list shows every entry
// whole.
class ElidingComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    // The current entry as the face draws it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glim::app
