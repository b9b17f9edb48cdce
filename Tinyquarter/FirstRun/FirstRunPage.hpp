#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace glim::app::firstRun {

// The first-run pages; the raw value is the step the indicator shows, out of 5.
enum class Page { welcome = 1, choose = 2, review = 3, finish = 5 };

// One button of the footer under a page, and the key that presses it.
struct FooterButton {
    QString title;
    PaneButton::Tone tone;
    std::optional<KeyCommand> key;
    std::function<void()> action;
    bool enabled = true;
};

// What a page's controls ask of the first-run window.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual void go(Page page) = 0;
    // The finish page, saying where to resume.
    virtual void finishLater() = 0;
    // Closes the window; first run is complete unless it was put off.
    virtual void finish() = 0;
    virtual void toggle(const HarnessID& harness) = 0;
    // Writes the harnesses' hooks and the options chosen, then shows the review page.
    virtual void setUp(std::vector<HarnessID> harnesses) = 0;
    // Gathers the facts again; the page then says when nothing changed.
    virtual void checkAgain() = 0;
    // A tour can be offered: the window was given a way to make one.
    virtual bool offersTour() const = 0;
    virtual void startTour() = 0;
    // Shows the file in the file manager, else its path to copy.
    virtual void reveal(const std::string& path) = 0;
    virtual void shareReports(bool share) = 0;
    // What the page shows open or picked changed: it is laid out anew.
    virtual void render() = 0;
};

}  // namespace glim::app::firstRun
