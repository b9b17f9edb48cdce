/*
 * Makes link buttons that pass an address to the desktop only if it is strict, valid https with a
 * host.
 */
#include "Tinyquarter/Settings/Pages/PageLinks.hpp"

#include "Tinyquarter/Widgets/FlatButton.hpp"

#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

namespace glim::app {

bool isOpenableLink(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == "https" && !parsed.host().isEmpty();
}

QPushButton* linkButton(const std::string& title, const std::string& url, bool underlined) {
    auto* button = underlined ? new FlatButton(QString::fromStdString(title))
                              : new QPushButton(QString::fromStdString(title));
    button->setCursor(Qt::PointingHandCursor);
    // The address is captured by copy, because the reference parameter may be gone when the click
    // comes. A refused address still gets a button, whose click does nothing.
    QObject::connect(button, &QPushButton::clicked, button, [url] {
        if (isOpenableLink(url))
            QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    });
    return button;
}

}  // namespace glim::app
