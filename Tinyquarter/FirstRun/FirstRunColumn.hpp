#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/FirstRun/FirstRunRows.hpp"
#include "Tinyquarter/Palette/Colour.hpp"

#include <optional>
#include <string>
#include <vector>

#include <QFont>

class QLayout;
class QVBoxLayout;
class QWidget;

namespace glim::app {
class TextLabel;
}

namespace glim::app::firstRun {

// The column a first-run page is laid out in, made afresh for every render: its texts centred at
// the page's sizes, and every block a page adds centred under the last.
class Column {
public:
    Column();

    // The page: the parent of what a page makes, until the window's scroll area takes it.
    QWidget* widget() const { return page_; }

    void addTitle(const std::string& text);
    void addBody(const std::string& text, bool strong = false);
    void addNote(const std::string& text, const Colour* colour = nullptr);
    void add(QWidget* block);
    void add(QLayout* block);
    void addStretch();
    // What setup writes for `row`, where the old content goes and what the hooks call.
    void addChangesPreview(const Row& row, const Configuration& configuration,
                           const std::optional<sys::Url>& relay);
    // "Codex's approvals stay in Codex." for each chosen harness whose approvals are not answered here.
    void addApprovalNotes(const std::vector<Row>& chosen);

    // A wrapping label as wide as its text needs, at most `maxWidth`, and exactly as tall as its
    // lines: the page's layout then neither squeezes nor guesses it.
    static void fitLabel(TextLabel& label, int maxWidth);

private:
    void addLabel(const std::string& text, double points, QFont::Weight weight, const Colour* colour,
                  int width);

    QWidget* page_;
    QVBoxLayout* layout_;
};

}  // namespace glim::app::firstRun
