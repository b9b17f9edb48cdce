/*
 * Builds a dark modal dialog around the caller's content and answers it once. present picks the
 * modality, sizes and places the sheet, lets the caller wire its keys and shows it. Keys, accept,
 * reject and a window-manager close all lead to finish, which hands the keyboard back, closes the
 * dialog and runs the callback last. A filled done_ marks a sheet that is still open, so present
 * needs a non-empty callback.
 */
#include "GlimDesktop/Dialogs/Sheet.hpp"

#include "GlimDesktop/Floating/FloatingPanel.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace glim::desktop {
namespace {

constexpr int margin = 16;
const QColor background(0x28, 0x2A, 0x2E);

// Every palette role of a dark panel, whatever the desktop's scheme.
QPalette darkPalette() {
    QPalette palette;
    const QColor text(0xF2, 0xF2, 0xF2);
    // All three groups are set, as one left out would keep the desktop's colours, for instance
    // whenever the sheet loses the keyboard. Disabled text is dimmed: 242 / 1.8 gives about 134.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Base, background.darker(115));
        palette.setColor(group, QPalette::AlternateBase, background.lighter(110));
        palette.setColor(group, QPalette::Button, background.lighter(130));
        palette.setColor(group, QPalette::WindowText, group == QPalette::Disabled ? text.darker(180) : text);
        palette.setColor(group, QPalette::Text, group == QPalette::Disabled ? text.darker(180) : text);
        palette.setColor(group, QPalette::ButtonText, group == QPalette::Disabled ? text.darker(180) : text);
        palette.setColor(group, QPalette::PlaceholderText, text.darker(160));
        palette.setColor(group, QPalette::ToolTipBase, background);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Highlight, QColor(0x64, 0xA7, 0xE8));
        palette.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    return palette;
}

bool showsAnotherSheet(const QWidget* parent) {
    // A sheet that has answered stays a child until its deferred deletion. It does not count, so a
    // completion can present the next sheet over the same parent.
    for (const Sheet* sheet : parent->findChildren<Sheet*>(Qt::FindDirectChildrenOnly))
        if (sheet->isVisible() && !sheet->isFinished()) return true;
    return false;
}

}  // namespace

Sheet::KeyStroke Sheet::keyStrokeFor(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (key == Qt::Key_Escape) return {KeyStroke::Kind::cancel};
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return {KeyStroke::Kind::submit};
    // The key codes of the digits are consecutive, so Key_7 - Key_0 is 7. The typed text must be a
    // digit too: Shift+1 giving "!" is no number, while a layout that needs Shift for digits still
    // works. 0 is not accepted.
    if ((modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0 && key >= Qt::Key_1 &&
        key <= Qt::Key_9 && text.size() == 1 && text.at(0).isDigit())
        return {KeyStroke::Kind::number, key - Qt::Key_0};
    return {};
}

Sheet::Sheet(QWidget* parent, bool onParent) : QDialog(onParent ? parent : nullptr) {
    // Deletion is tied to the finished signal in present instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    setPalette(darkPalette());
    desktop::forceDarkAppearance(*this);
    setObjectName(QStringLiteral("watch-sheet"));
    if (onParent) {
        setWindowModality(Qt::WindowModal);
    } else {
        setWindowModality(Qt::ApplicationModal);
        setWindowFlag(Qt::WindowStaysOnTopHint);
    }
}

Sheet* Sheet::present(Request request, const std::function<void(Sheet&)>& configure,
                      std::function<void(int)> done) {
    const bool onParent =
        request.parent != nullptr && request.parent->isVisible() && !showsAnotherSheet(request.parent);
    auto* sheet = new Sheet(request.parent ? request.parent->window() : nullptr, onParent);
    sheet->done_ = std::move(done);
    // Read before the sheet shows, because afterwards the sheet itself would be the active window.
    sheet->keyWindowBefore_ = QApplication::activeWindow();
    sheet->setWindowTitle(QString::fromStdString(request.title));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    request.content->setParent(sheet);
    layout->addWidget(request.content);

    int height = 0;
    if (request.height) {
        height = *request.height;
    } else {
        // The content's own height at the sheet's width, the margins included.
        layout->activate();
        // Wrapped text gets taller as it gets narrower, so the height is asked for at the real
        // width. At a width of 320 the content has 320 - 2 * 16 = 288; if it needs 100 there, the
        // sheet is 132 high.
        height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(request.width)
                                             : layout->totalSizeHint().height();
    }
    sheet->setFixedSize(request.width, height);

    // Comes before show, so the key handlers are in place for the first key press. The size is
    // already fixed and does not follow what is changed here.
    if (configure) configure(*sheet);
    if (!onParent) {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        // The pointer may be at a position that no screen covers.
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            const QRect area = screen->availableGeometry();
            // On a 1920 by 1080 area at the origin the centre is (959, 539), so a 400 by 200 sheet
            // goes to (759, 439).
            sheet->move(area.center() - QPoint(request.width / 2, height / 2));
        }
    }
    // The deletion waits for the event loop, since finish still uses the sheet after this signal.
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet](int) { sheet->deleteLater(); });
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    return sheet;
}

void Sheet::finish(int response) {
    if (!done_) return;
    // Emptied first: closing may lead back into finish, and that call must return without
    // answering again.
    auto done = std::exchange(done_, nullptr);
    // The keyboard goes back to the window that had it, else the one the sheet was over, before
    // the window manager picks another one: a panel that closes when it loses the keyboard stays
    // for the next step.
    QWidget* owner = keyWindowBefore_ && keyWindowBefore_->isVisible() ? keyWindowBefore_.data()
                     : parentWidget() && parentWidget()->isVisible()   ? parentWidget()->window()
                                                                       : nullptr;
    if (owner) owner->activateWindow();
    // Named with its class, as the plain virtual call would come back here through the override.
    QDialog::done(response);
    // A window manager sends an activation meant for a window with a modal sheet to the sheet
    // itself, and gives the keyboard to another window once the sheet goes: a floating panel,
    // which it never picks, asks again now that the sheet is gone.
    if (auto* panel = qobject_cast<FloatingPanel*>(owner); panel && panel->acceptsKey()) panel->makeKey();
    done(response);
}

void Sheet::keyPressEvent(QKeyEvent* event) {
    const KeyStroke stroke = keyStrokeFor(event->key(), event->modifiers(), event->text());
    switch (stroke.kind) {
        case KeyStroke::Kind::cancel:
            finish(cancel);
            return;
        case KeyStroke::Kind::submit:
            // The handler has to call finish itself; submitting alone does not close the sheet.
            if (submit) {
                submit();
                return;
            }
            break;
        case KeyStroke::Kind::number:
            if (selectNumber && selectNumber(stroke.number)) return;
            break;
        case KeyStroke::Kind::other:
            break;
    }
    // Keys nobody took keep their usual dialog meaning, such as Return pressing a default button.
    QDialog::keyPressEvent(event);
}

void Sheet::done(int response) {
    // QDialog's reject passes 0 here, the same value as cancel, which is how a window-manager
    // close becomes a cancel.
    finish(response);
}

}  // namespace glim::desktop
