/*
 * Gives assistive technology children for what a widget only paints. expose leaves a pointer to
 * the element list in a property of the widget; the factory finds it there and builds an interface
 * that adds the elements after the child widgets. replace registers one interface for each element
 * with Qt and keeps the ids, through which interfaces finds them again. The property holds a bare
 * pointer that the destructor clears on the owner, so the widget given to expose has to be the
 * list's owner.
 */
#include "Tinyquarter/Widgets/PaintedAccessibles.hpp"

#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>

namespace glim::app {
namespace {

constexpr const char* paintedProperty = "glimPaintedAccessibles";

// One element as a leaf of the accessibility tree. It has no QObject behind it, so Qt reaches it
// by the id it is registered under. Once the owner is destroyed the QPointer is null, and the
// element reports itself invalid, invisible and without a place.
class PaintedElement final : public QAccessibleInterface {
public:
    PaintedElement(QWidget& owner, PaintedAccessibles::Element element)
        : owner_(&owner), element_(std::move(element)) {}

    bool isValid() const override { return owner_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return owner_ ? QAccessible::queryAccessibleInterface(owner_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? element_.name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!owner_) return {};
        // Accessibility works in screen coordinates: an element at (10, 5) in a widget whose
        // corner is at (200, 300) is reported at (210, 305).
        return QRect(owner_->mapToGlobal(element_.rect.topLeft()), element_.rect.size());
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !owner_ || !owner_->isVisible();
        return state;
    }

private:
    QPointer<QWidget> owner_;
    PaintedAccessibles::Element element_;
};

const PaintedAccessibles* paintedOf(const QWidget* widget) {
    const QVariant value = widget->property(paintedProperty);
    // A property that was never set, or was cleared by the destructor, reads as an invalid
    // variant.
    return value.isValid() ? static_cast<const PaintedAccessibles*>(value.value<void*>()) : nullptr;
}

// The widget's own interface, its painted elements after its child widgets.
class WithPainted final : public QAccessibleWidget {
public:
    explicit WithPainted(QWidget* widget) : QAccessibleWidget(widget) {}

    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(painted().size());
    }
    // With two child widgets and three elements, indices 0 and 1 go to the base class, 2 to 4 are
    // the elements and 5 gives null. indexOfChild has to keep to the same numbering.
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const std::vector<QAccessibleInterface*> elements = painted();
        const auto at = static_cast<std::size_t>(index - own);
        return index >= 0 && at < elements.size() ? elements[at] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessibleInterface*> elements = painted();
        const auto found = std::find(elements.begin(), elements.end(), child);
        if (found == elements.end()) return QAccessibleWidget::indexOfChild(child);
        return QAccessibleWidget::childCount() + static_cast<int>(found - elements.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Elements are asked before child widgets, and where two overlap the one painted first is
        // returned.
        for (QAccessibleInterface* element : painted())
            if (element->rect().contains(x, y)) return element;
        return QAccessibleWidget::childAt(x, y);
    }

private:
    std::vector<QAccessibleInterface*> painted() const {
        const PaintedAccessibles* painted = paintedOf(widget());
        return painted ? painted->interfaces() : std::vector<QAccessibleInterface*>{};
    }
};

QAccessibleInterface* paintedFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Null makes Qt go on to its other factories, so widgets without the property keep their usual
    // interface.
    if (widget == nullptr || paintedOf(widget) == nullptr) return nullptr;
    return new WithPainted(widget);
}

}  // namespace

PaintedAccessibles::PaintedAccessibles(QWidget& owner) : owner_(&owner) {}

PaintedAccessibles::~PaintedAccessibles() {
    release();
    if (owner_) owner_->setProperty(paintedProperty, QVariant());
}

// Call this before anything asks for the widget's accessible interface: Qt keeps the one it first
// made for an object, and a property set later would not change it. The factory is installed once,
// however many widgets are exposed.
void PaintedAccessibles::expose(QWidget& widget, const PaintedAccessibles& painted) {
    static const bool installed = [] {
        QAccessible::installFactory(paintedFactory);
        return true;
    }();
    (void)installed;
    widget.setProperty(paintedProperty,
                       QVariant::fromValue(static_cast<void*>(const_cast<PaintedAccessibles*>(&painted))));
}

void PaintedAccessibles::replace(std::vector<Element> elements) {
    if (elements == elements_ || !owner_) return;
    // This has to come before the assignment, since it empties elements_ as well as the ids.
    release();
    elements_ = std::move(elements);
    for (const Element& element : elements_)
        ids_.push_back(QAccessible::registerAccessibleInterface(new PaintedElement(*owner_, element)));
    // Sent once the new ids are in place, so a client that asks for the children in response finds
    // the new ones.
    QAccessibleEvent changed(owner_.data(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}

std::vector<QAccessibleInterface*> PaintedAccessibles::interfaces() const {
    std::vector<QAccessibleInterface*> found;
    for (const QAccessible::Id id : ids_)
        if (QAccessibleInterface* element = QAccessible::accessibleInterface(id)) found.push_back(element);
    return found;
}

void PaintedAccessibles::release() {
    // Qt's registry owns the registered interfaces; this removes and deletes each one.
    for (const QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
    ids_.clear();
    elements_.clear();
}

}  // namespace glim::app
