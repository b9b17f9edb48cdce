#pragma once

#include "GlimDesktop/Appearance/AppearanceOptions.hpp"

#include <QObject>

class QWidget;

namespace glim::desktop {

// The program's one appearance: what its source last reported, else the palette's window
// lightness. GUI thread only. A change repaints every window.
class Appearance : public QObject {
    Q_OBJECT

public:
    static Appearance& shared();

    AppearanceOptions options() const;
    // What a source reports; none clears it, so the palette fallback answers again.
    void report(const AppearanceOptions& options);
    void clearReport();

    // Dark when the application palette's window colour has a lightness below 128.
    static AppearanceOptions paletteFallback();

signals:
    void changed();

private:
    Appearance() = default;
    void publish(const AppearanceOptions& before);

    bool reported_ = false;
    AppearanceOptions options_{};
};

// Marks a subtree as always light (menus, speech views).
void forceLightAppearance(QWidget& widget);
// Marks a subtree as always dark (the Watch dialogs, the office's hover card).
void forceDarkAppearance(QWidget& widget);
// The options a widget draws with: the program's, or what the nearest ancestor (itself included)
// that forces an appearance forces.
AppearanceOptions appearanceFor(const QWidget* widget);

}  // namespace glim::desktop
