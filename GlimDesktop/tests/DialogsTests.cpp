/*
 * Drives the real message boxes behind Dialogs::system() without a user. Each test shows a dialog
 * through answered(), which finds the visible box among the application's widgets, checks its
 * text, ends it by a button or by closing, and returns the indexes the completion received.
 */
#include "GlimDesktop/Dialogs/Dialogs.hpp"
#include "GlimTesting/QtApplication.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

QMessageBox* openBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only a visible box counts, since one that was already answered may still exist when the
        // next is looked for. The second loop also covers a box that is not a top-level window.
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

// Shows one dialog and lets `answer` end it; the choices the completion was called with.
std::vector<std::size_t> answered(QWidget* parent, const std::function<void(QMessageBox&)>& answer,
                                  Qt::WindowModality* modality = nullptr) {
    std::vector<std::size_t> chosen;
    Dialogs::Request request;
    // The markup and the ampersand must come out unchanged; a box that guessed the text format
    // could render them as rich text.
    request.message = "<b>Remove</b> ~/a&b?";
    request.informative = "It cannot be undone.";
    request.buttons = {"Remove", "Cancel"};
    request.defaultButton = 0;
    request.escapeButton = 1;
    // The box is looked up right after this call, so show() has to return while the dialog is
    // still open.
    Dialogs::system().show(parent, request, [&](std::size_t index) { chosen.push_back(index); });
    QMessageBox* box = openBox();
    EXPECT_NE(box, nullptr);
    if (!box) return chosen;
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "<b>Remove</b> ~/a&b?");
    if (modality) *modality = box->windowModality();
    answer(*box);
    // Lets work the box has put off run before the result is copied, so a second completion call
    // would show up as an extra index.
    QApplication::processEvents();
    return chosen;
}

TEST(Dialogs, TheCompletionRunsOnceWithTheChosenButtonAndACloseCountsAsEscape) {
    glim::testing::qtApplication();
    const auto press = [](const char* title) {
        return [title](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == title) button->click();
            }
        };
    };
    EXPECT_EQ(answered(nullptr, press("Remove")), std::vector<std::size_t>{0});
    EXPECT_EQ(answered(nullptr, press("Cancel")), std::vector<std::size_t>{1});
    // Closing the window presses no button, so the completion gets escapeButton, index 1, just as
    // Cancel does.
    EXPECT_EQ(answered(nullptr, [](QMessageBox& box) { box.close(); }), std::vector<std::size_t>{1});
}

TEST(Dialogs, AVisibleParentGetsAWindowModalDialog) {
    glim::testing::qtApplication();
    QWidget parent;
    Qt::WindowModality modality = Qt::NonModal;
    answered(
        &parent, [](QMessageBox& box) { box.close(); }, &modality);
    // The three expected values alternate, application, window, application, so a modality left
    // over from the previous step fails the check.
    EXPECT_EQ(modality, Qt::ApplicationModal) << "a hidden parent";
    parent.show();
    answered(
        &parent, [](QMessageBox& box) { box.close(); }, &modality);
    EXPECT_EQ(modality, Qt::WindowModal);
    QDialog shown(&parent);
    shown.show();
    answered(
        &parent, [](QMessageBox& box) { box.close(); }, &modality);
    EXPECT_EQ(modality, Qt::ApplicationModal) << "the parent already shows a dialog";
}

}  // namespace
}  // namespace glim::desktop
