#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QString>
#include <QStringList>

namespace glim::app {

// The one push button of the pixel look: a dark rounded rim, a face in the button's tone with
// a highlight and a shade band, and a centred label that may carry a key-hint plate
// ("Always allow  a"). A plain variant draws only text. It takes no keyboard focus unless asked.
class PaneButton : public QAbstractButton {
public:
    enum class Size { regular, small };
    enum class Tone { neutral, approve, deny, caution, explain, watch };

    struct TitleParts {
        QString label;
        std::optional<QString> hint;
        bool operator==(const TitleParts&) const = default;
    };
    // The label and the key hint after the last pair of spaces.
    static TitleParts titleParts(const QString& title);
    static const Colour& toneColour(Tone tone);

    PaneButton(const QString& title, Size size, QWidget* parent = nullptr);

    std::function<void()> onPress;
    // X11 hands the first click to a window that takes no focus, so this changes nothing here;
    // kept so owners state it as on every platform.
    bool respondsOnFirstClick = false;
    // Only the first click of a multi-click counts.
    bool answersRequest = false;

    Tone tone() const { return tone_; }
    void setTone(Tone tone);
    // Lets Tab reach the button in a window that takes the keyboard (first run): it then shows a
    // ring and acts on Space and Return. The floating surfaces keep their keys, so it is off there.
    void setTakesFocus(bool takes);
    bool isPlain() const { return plain_; }
    void setPlain(bool plain);
    Size buttonSize() const { return size_; }
    bool isHovering() const { return hovering_; }
    void setTitle(const QString& title);
    // A wrapping button too narrow for its label breaks it after its " · " separators and is a line
    // taller for each (`heightForWidth`); a line still too wide is cut with "…".
    void setWrapping(bool wrapping);
    // The label's lines at a width of the button.
    QStringList labelLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrapping_; }
    int heightForWidth(int width) const override;
    QColor faceColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Metrics {
        double labelPoints;
        double hintPoints;
        int depth;
        int highlight;
        int plateHeight;
        int minimumPlate;
        int plateGap;
        int margins;
        int height;
    };
    Metrics metrics() const;
    double hintPlateWidth(const QString& hint) const;
    double hintAllowance() const;
    double labelRoom(double buttonWidth) const;
    double plainInset() const;
    void paintPlain(QPainter& painter);
    void paintPixel(QPainter& painter);

    Size size_;
    Tone tone_ = Tone::neutral;
    bool plain_ = false;
    bool wrapping_ = false;
    bool hovering_ = false;
};

}  // namespace glim::app
