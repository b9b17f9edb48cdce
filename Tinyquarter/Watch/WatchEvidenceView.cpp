/*
 * Shows the evidence for a letter request as one read-only text with a heading before each
 * section. The constructor turns the request into pairs of heading and body, escapes them and
 * fills the document in a single edit; nothing is added afterwards. Ctrl+F reveals a search field,
 * and Enter in it steps through the matches by way of findNext.
 */
#include "Tinyquarter/Watch/WatchEvidenceView.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/DateTimeFormatter.hpp"
#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace glim::app {
namespace {

// Without a default case a compiler can warn when a new kind is left out; the return after the
// switch covers a value outside the enumeration.
std::string kindLabel(WatchLetterRequest::Observation::Kind kind) {
    using Kind = WatchLetterRequest::Observation::Kind;
    switch (kind) {
        case Kind::prompt:
            return "Prompt";
        case Kind::command:
            return "Command";
        case Kind::commandResult:
            return "Command result";
        case Kind::change:
            return "Edit attempt";
        case Kind::changeResult:
            return "Edit result";
    }
    return "Prompt";
}

// Tabs and line feeds survive because bodies may run over several lines; headings escape them too.
std::string body(const std::string& text) {
    return escapeControlCharacters(text, TabsAndLineFeeds::keep);
}

}  // namespace

std::string WatchEvidenceView::summary(const WatchLetterRequest& request) {
    const std::size_t count = request.observations.size();
    // Stays empty if formatting throws, so a time that cannot be formatted costs the time but not
    // the count.
    std::string time;
    try {
        time = DateTimeFormatter(DateTimeFormatter::DateStyle::none, DateTimeFormatter::TimeStyle::medium)
                   .format(request.completedAt);
    } catch (const Error&) {
    }
    return std::to_string(count) + " recorded " + (count == 1 ? "entry" : "entries") + " through " + time;
}

// Teammate and location appear only if recorded, so the shortest form is "1. Prompt".
std::string WatchEvidenceView::heading(std::size_t number,
                                       const WatchLetterRequest::Observation& observation) {
    std::string text = std::to_string(number) + ". " + kindLabel(observation.kind);
    if (observation.teammate) text += " · " + *observation.teammate;
    if (observation.location) {
        text += " · " + observation.location->path;
        for (const std::int64_t line : observation.location->lines) text += " · L" + std::to_string(line);
    }
    // Escaping the joined text covers the teammate and the path as well, so a line feed in a file
    // name cannot split the heading.
    return escapeControlCharacters(text, TabsAndLineFeeds::escape);
}

WatchEvidenceView::WatchEvidenceView(const WatchLetterRequest& request,
                                     const std::optional<std::string>& subtitle, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("watch-evidence"));
    std::string note =
        "This preview stays on this computer. A later letter can include newer activity and the agent’s "
        "handoff.";
    if (subtitle) note = *subtitle + "\n" + note;

    text_ = new QTextEdit;
    text_->setObjectName(QStringLiteral("watch-evidence-text"));
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    // setReadOnly picks interaction flags of its own, so this call has to follow it for keyboard
    // selection to be available too.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setMinimumHeight(180);
    text_->setAccessibleName(QStringLiteral("Watch evidence"));
    text_->document()->setDocumentMargin(10);

    // The Watch dialogs are dark whatever the desktop's appearance; the text is coloured once.
    desktop::AppearanceOptions dark = desktop::Appearance::shared().options();
    // Changes a local copy, so the shared appearance keeps its setting; colours resolved with it
    // are fixed dark ones.
    dark.dark = true;
    QPalette colours = text_->palette();
    // darker(125) divides the brightness by 1.25, which sets the text area off from the sheet
    // around it.
    colours.setColor(QPalette::Base, watchColours::sheetBackground().light().darker(125));
    colours.setColor(QPalette::Text, palette::label().resolved(dark));
    text_->setPalette(colours);

    QTextCharFormat headingFormat;
    QFont headingFont = font();
    headingFont.setPointSizeF(11);
    headingFont.setWeight(QFont::DemiBold);
    headingFormat.setFont(headingFont);
    headingFormat.setForeground(palette::secondaryLabel().resolved(dark));
    QTextCharFormat bodyFormat;
    QFont bodyFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    bodyFont.setPointSizeF(11);
    bodyFormat.setFont(bodyFont);
    bodyFormat.setForeground(palette::label().resolved(dark));

    // The owner's task comes first and carries no number, so the observation at index 0 is headed
    // "1.".
    std::vector<std::pair<std::string, std::string>> sections{{"Owner’s task", body(request.ownerPrompt)}};
    for (std::size_t index = 0; index < request.observations.size(); ++index)
        sections.emplace_back(heading(index + 1, request.observations[index]),
                              body(request.observations[index].text));
    // The section is left out when there are no limits; otherwise they are joined by line feeds,
    // with none before the first.
    if (!request.evidenceLimits.empty()) {
        std::string limits;
        for (const std::string& limit : request.evidenceLimits)
            limits += (limits.empty() ? "" : "\n") + limit;
        sections.emplace_back("Limits", body(limits));
    }

    // One edit block, so the document is laid out once, at its end; a read-only text keeps no
    // undo. Each record is one block: the break after its heading and the blank line after its
    // body are line separators, which show and copy as line feeds. A block for each made filling
    // the document a fifth dearer.
    text_->setUndoRedoEnabled(false);
    QTextCursor cursor(text_->document());
    cursor.beginEditBlock();
    for (std::size_t index = 0; index < sections.size(); ++index) {
        auto& [title, content] = sections[index];
        // The last section gets no trailing break, so the document does not end in a blank line.
        // For the others the separator ends the body's last line and the line feed starts a new
        // block, which leaves one empty line before the next heading.
        if (index + 1 < sections.size()) content += "\u2028\n";
        cursor.insertText(QString::fromStdString(title + "\u2028"), headingFormat);
        cursor.insertText(QString::fromStdString(content), bodyFormat);
    }
    cursor.endEditBlock();
    // Opens the view at the owner's task and lets the first search begin there.
    text_->moveCursor(QTextCursor::Start);

    find_ = new QLineEdit;
    find_->setObjectName(QStringLiteral("watch-evidence-find"));
    find_->setPlaceholderText(QStringLiteral("Find"));
    // An explicit hide keeps the field hidden when its parent is shown; keyPressEvent brings it
    // up.
    find_->hide();
    connect(find_, &QLineEdit::returnPressed, this, [this] { findNext(); });

    // No handler is attached here; whoever shows the view gets the button through done().
    done_ = new PaneButton(QStringLiteral("Done"), PaneButton::Size::regular);
    done_->setObjectName(QStringLiteral("watch-evidence-done"));
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeWrappingLabel("What Watch reads", 15, QFont::DemiBold, palette::label()));
    layout->addWidget(makeWrappingLabel(summary(request), 11, QFont::Normal, palette::secondaryLabel()));
    layout->addWidget(makeWrappingLabel(note, 11, QFont::Normal, palette::secondaryLabel()));
    layout->addWidget(find_);
    // The stretch of 1 gives spare height to the text, while the labels and buttons keep theirs.
    layout->addWidget(text_, 1);
    layout->addWidget(makeRowStack({spacer, done_}));
}

void WatchEvidenceView::keyPressEvent(QKeyEvent* event) {
    // Pressing it again selects the old search text, so typing replaces it. Other keys go on to
    // QWidget, which leaves them available to the parent.
    if (event->matches(QKeySequence::Find)) {
        find_->show();
        find_->setFocus();
        find_->selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WatchEvidenceView::findNext() {
    if (find_->text().isEmpty()) return;
    // Searches onward from the cursor and, at the end, once more from the top. With two matches
    // the third Enter finds the first again; with none the cursor is left at the start.
    if (!text_->find(find_->text())) {
        text_->moveCursor(QTextCursor::Start);
        text_->find(find_->text());
    }
}

}  // namespace glim::app
