#pragma once

#include "GlimCore/Watch/WatchLetterRequest.hpp"

#include <optional>
#include <string>

#include <QWidget>

class QLineEdit;
class QTextEdit;

namespace glim::app {

class PaneButton;

// Exactly what a watcher would be sent about a session, read-only: the owner's task, the numbered
// records and the limits applied. The records are transcripts, so the text is built from runs of
// plain text, never markup. Ctrl+F finds text in it.
class WatchEvidenceView : public QWidget {
public:
    WatchEvidenceView(const WatchLetterRequest& request, const std::optional<std::string>& subtitle,
                      QWidget* parent = nullptr);

    QTextEdit* text() const { return text_; }
    PaneButton* done() const { return done_; }
    QLineEdit* findField() const { return find_; }
    // "3 recorded entries through 14:05".
    static std::string summary(const WatchLetterRequest& request);
    // "3. Command result · tester · src/a.c · L12 · L40", control characters escaped.
    static std::string heading(std::size_t number, const WatchLetterRequest::Observation& observation);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void findNext();

    QTextEdit* text_ = nullptr;
    QLineEdit* find_ = nullptr;
    PaneButton* done_ = nullptr;
};

}  // namespace glim::app
