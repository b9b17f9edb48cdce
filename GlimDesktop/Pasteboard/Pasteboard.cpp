/*
 * Puts Qt's clipboard behind the `Pasteboard` interface, through one object shared by the process.
 */
#include "GlimDesktop/Pasteboard/Pasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace glim::desktop {
namespace {

class SystemPasteboard final : public Pasteboard {
public:
    void setString(const std::string& text) override {
        // Names the explicit copy and paste clipboard, not the X11 selection that marking text
        // fills.
        QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
    }
    std::optional<std::string> string() const override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        // Content without a text form, such as a bare image, counts as none.
        if (data == nullptr || !data->hasText()) return std::nullopt;
        return data->text().toStdString();
    }
};

}  // namespace

Pasteboard& Pasteboard::general() {
    static SystemPasteboard pasteboard;
    return pasteboard;
}

}  // namespace glim::desktop
