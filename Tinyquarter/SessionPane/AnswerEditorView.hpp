#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QPlainTextEdit>

namespace glim::app {

// The small editor of a typed answer to an agent's question. It knows nothing of questions:
// it reports what the user does through three callbacks. Each editor has its own document, so
// undo never reaches into another answer. In editing mode it grows with its text up to five
// lines and then scrolls; in display mode it is read-only, grows with all of its text, and the
// whole editor is one click target (under an I-beam) reporting the character position clicked.
// The mode is fixed: the owner switches by replacing one editor with another, and moves an
// editing one between slots across rebuilds instead of making it again.
class AnswerEditorView final : public QPlainTextEdit {
    Q_OBJECT

public:
    enum class Mode { editing, display };
    // done: leave the editor, keeping the text; next: keep the text, move to the next question.
    enum class Command { done, next };

    static constexpr int editingLineCap = 5;
    static constexpr const char* placeholder = "Type your answer…";

    AnswerEditorView(Mode mode, std::string_view text, QWidget* parent = nullptr);

    // Return (without Shift) and Esc send done, Tab sends next; handled even when unset.
    std::function<void(Command)> onCommand;
    // The editor lost the keyboard to another view (not to another window).
    std::function<void()> onEndEditing;
    // Display mode: the text was clicked; the argument is the document position nearest the
    // click, in the units of QTextCursor::position.
    std::function<void(int)> onActivate;

    Mode mode() const { return mode_; }
    std::string answerText() const;
    // A zero-length selection at `position`, clamped to the text.
    void setCaret(int position);
    // The height the editor asks for at its present width: its text's lines (at most five
    // while editing, never fewer than one), its insets, a point at each edge and the pixel the
    // toolkit's editor keeps free below the last line.
    int desiredHeight() const;
    double lineHeight() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColours();
    void fitHeight();
    void paintFrame();
    void activate(const QPoint& viewportPoint);

    Mode mode_;
};

}  // namespace glim::app
