/*
 * Makes the pane's buttons and lays them out in rows. paneButton builds one button, buttonRow puts
 * finished widgets on one line, and pairButtons only sorts buttons into groups, making no widget
 * itself, so its groups still have to be turned into rows.
 */
#include "Tinyquarter/SessionPane/PaneButtonRow.hpp"

#include "Tinyquarter/Keys/KeyHintText.hpp"

#include <QHBoxLayout>

namespace glim::app {

PaneButton* paneButton(const std::string& title, PaneButton::Tone tone, std::function<void()> press,
                       const char* name) {
    auto* button = new PaneButton(QString::fromStdString(keyHintText(title)), PaneButton::Size::regular);
    if (name != nullptr) button->setObjectName(QString::fromUtf8(name));
    button->setTone(tone);
    button->answersRequest = tone == PaneButton::Tone::approve || tone == PaneButton::Tone::deny;
    button->onPress = std::move(press);
    return button;
}

QWidget* buttonRow(const std::vector<QWidget*>& views, bool fillEqually, const char* name) {
    auto* row = new QWidget;
    if (name != nullptr) row->setObjectName(QString::fromUtf8(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* view : views) layout->addWidget(view, fillEqually ? 1 : 0);
    if (!fillEqually) layout->addStretch(1);
    return row;
}

// `open` remembers the row that still lacks a second button, even when wider ones follow it:
// narrow A, wide B, narrow C give {A, C}, {B}, so C comes before B. Width 300 with spacing 6 makes
// half 147, and a button of 148 stands alone.
std::vector<std::vector<QWidget*>> pairButtons(const std::vector<QWidget*>& buttons, int width, int spacing) {
    const int half = (width - spacing) / 2;
    std::vector<std::vector<QWidget*>> groups;
    std::optional<std::size_t> open;
    for (QWidget* button : buttons) {
        if (button->sizeHint().width() > half) {
            groups.push_back({button});
        } else if (!open) {
            open = groups.size();
            groups.push_back({button});
        } else {
            groups[*open].push_back(button);
            open.reset();
        }
    }
    return groups;
}

}  // namespace glim::app
