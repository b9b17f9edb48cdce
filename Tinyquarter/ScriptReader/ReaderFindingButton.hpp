#pragma once

#include "GlimCore/Explain/ScriptExplanation.hpp"

#include <QAbstractButton>
#include <QColor>

namespace glim::app {

// A finding of the script reader, framed in its kind's colours; a click anywhere on it, its
// labels included, presses it.
class ReaderFindingButton : public QAbstractButton {
public:
    ReaderFindingButton(QWidget* parent, ScriptExplanation::Finding::Kind kind);

    // The selected finding is framed in its kind's hue.
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScriptExplanation::Finding::Kind kind_;
    QColor border_;
    double borderWidth_ = 1;
};

}  // namespace glim::app
