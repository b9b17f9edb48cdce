/*
 * Answers each alert with a modal QMessageBox built on the stack. exec() runs a nested event loop,
 * so a call returns only once its box has closed, and the box takes its buttons with it when the
 * method ends. Callers get the one shared instance through system() and see only the Alerts
 * interface.
 */
#include "GlimDesktop/Alerts/Alerts.hpp"
#include "GlimDesktop/Dialogs/ProductTitle.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace glim::desktop {
namespace {

class MessageBoxAlerts final : public Alerts {
public:
    Choice ask(const std::string& message, const std::string& informative, const std::string& confirm,
               const std::string& cancel) override {
        QMessageBox box;
        box.setWindowTitle(productTitle());
        // The default format guesses, so a message that happens to hold tags could be drawn as
        // rich text.
        box.setTextFormat(Qt::PlainText);
        box.setText(QString::fromStdString(message));
        box.setInformativeText(QString::fromStdString(informative));
        QPushButton* confirmButton = box.addButton(QString::fromStdString(confirm), QMessageBox::AcceptRole);
        QPushButton* cancelButton = box.addButton(QString::fromStdString(cancel), QMessageBox::RejectRole);
        box.setDefaultButton(confirmButton);
        box.setEscapeButton(cancelButton);
        QApplication::setActiveWindow(&box);
        box.exec();
        // Only the confirm button's own pointer confirms; Escape or closing the window gives
        // cancel.
        return box.clickedButton() == confirmButton ? Choice::confirm : Choice::cancel;
    }

    void inform(const std::string& message, const std::string& informative) override {
        QMessageBox box;
        box.setWindowTitle(productTitle());
        box.setTextFormat(Qt::PlainText);
        box.setText(QString::fromStdString(message));
        box.setInformativeText(QString::fromStdString(informative));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }
};

}  // namespace

Alerts& Alerts::system() {
    static MessageBoxAlerts alerts;
    return alerts;
}

}  // namespace glim::desktop
