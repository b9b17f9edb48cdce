/*
 * Shows each request in a heap-allocated QMessageBox and returns at once. The box is modal on the
 * parent's window when that is visible and free, else on the whole application. Its finished
 * signal turns the clicked button back into an index for the completion, and the box then deletes
 * itself.
 */
#include "GlimDesktop/Dialogs/Dialogs.hpp"

#include "GlimDesktop/Dialogs/ProductTitle.hpp"

#include <QAbstractButton>
#include <QDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <utility>

namespace glim::desktop {
namespace {

bool showsDialog(const QWidget& window) {
    // Hidden dialogs may remain children of the window, so only a visible one counts.
    for (const QDialog* dialog : window.findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (dialog->isVisible()) return true;
    return false;
}

class MessageBoxDialogs final : public Dialogs {
public:
    void show(QWidget* parent, Request request, std::function<void(std::size_t)> done) override {
        // A window already showing a dialog of ours gets no second one on top: X11 stacks them badly.
        const bool onParent = parent != nullptr && parent->isVisible() && !showsDialog(*parent->window());
        auto* box = new QMessageBox(onParent ? parent : nullptr);
        // The caller gets no pointer to the box, so closing it has to free it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(productTitle());
        box->setTextFormat(Qt::PlainText);
        box->setIcon(QMessageBox::Warning);
        box->setText(QString::fromStdString(request.message));
        box->setInformativeText(QString::fromStdString(request.informative));
        // Keeps the list from being empty, on which the size() - 1 below relies.
        if (request.buttons.empty()) request.buttons.push_back("OK");
        std::vector<QAbstractButton*> buttons;
        for (std::size_t index = 0; index < request.buttons.size(); ++index) {
            const auto role =
                index == request.escapeButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
            // Kept in request order, because the platform may lay the buttons out differently and
            // the answer is an index into the request.
            buttons.push_back(box->addButton(QString::fromStdString(request.buttons[index]), role));
        }
        // An index past the end falls back to the last button: with two buttons, 5 becomes min(5,
        // 1) = 1.
        box->setDefaultButton(
            qobject_cast<QPushButton*>(buttons.at(std::min(request.defaultButton, buttons.size() - 1))));
        box->setEscapeButton(buttons.at(std::min(request.escapeButton, buttons.size() - 1)));
        if (request.accessory) {
            if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
                grid->addWidget(request.accessory, grid->rowCount(), 0, 1, grid->columnCount());
        }
        // Runs once: a button, Escape or a close by the window manager all end in finished().
        auto once = std::make_shared<std::function<void(std::size_t)>>(std::move(done));
        const std::size_t escape = std::min(request.escapeButton, buttons.size() - 1);
        QObject::connect(box, &QMessageBox::finished, box, [box, buttons, once, escape] {
            // Stays the answer if the clicked button is none of the request's.
            std::size_t chosen = escape;
            for (std::size_t index = 0; index < buttons.size(); ++index) {
                if (box->clickedButton() == buttons[index]) chosen = index;
            }
            // Emptied before the call, so a second finished signal finds nothing to run. The
            // shared pointer lets this const lambda, and any copy of it, clear the same function.
            if (*once) std::exchange(*once, nullptr)(chosen);
        });
        // open() makes a dialog window-modal, which blocks nothing without a shown parent.
        if (onParent) {
            box->open();
        } else {
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
        }
    }
};

}  // namespace

Dialogs& Dialogs::system() {
    static MessageBoxDialogs dialogs;
    return dialogs;
}

}  // namespace glim::desktop
