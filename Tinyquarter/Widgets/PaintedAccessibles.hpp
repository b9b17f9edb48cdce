#pragma once

#include <QAccessible>
#include <QPointer>
#include <QRect>
#include <QString>

#include <vector>

class QWidget;

namespace glim::app {

// The pictures a widget paints itself, each told to assistive technology as a graphic with a
// name and a place, as a child widget would be. The widget hands over what it painted; the
// elements change only when that does.
class PaintedAccessibles {
public:
    struct Element {
        QRect rect;  // in the widget's coordinates
        QString name;
        bool operator==(const Element&) const = default;
    };

    explicit PaintedAccessibles(QWidget& owner);
    PaintedAccessibles(const PaintedAccessibles&) = delete;
    PaintedAccessibles& operator=(const PaintedAccessibles&) = delete;
    ~PaintedAccessibles();

    void replace(std::vector<Element> elements);
    const std::vector<Element>& elements() const { return elements_; }
    // The interfaces of the elements, in the order painted.
    std::vector<QAccessibleInterface*> interfaces() const;

    // Makes the accessible interface of `widget` list `painted`'s elements after its child widgets.
    static void expose(QWidget& widget, const PaintedAccessibles& painted);

private:
    void release();

    QPointer<QWidget> owner_;
    std::vector<Element> elements_;
    std::vector<QAccessible::Id> ids_;
};

}  // namespace glim::app
