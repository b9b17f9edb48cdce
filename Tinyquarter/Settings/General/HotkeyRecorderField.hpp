#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QFont>
#include <QWidget>

class QKeyEvent;

namespace glim::app {

// The box in which a global shortcut is recorded. A click, or Space or Return while it has the
// keyboard, starts recording; the keyboard alone does not, so Tab and Shift+Tab pass through it.
// The owner is told first, so it can drop its own grabs, then the field grabs the keyboard so the
// window manager's keys reach it too. The next acceptable combination is committed as its stored
// text ("ctrl+opt+k"); Escape or leaving the field cancels. Recording always ends with a report of
// false, also when the field is hidden, closed or destroyed mid-way.
class HotkeyRecorderField : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* recordingText = "Type shortcut";
    // The narrowest the field gets; it widens to show the whole shortcut, up to maxFieldWidth.
    static constexpr int fieldWidth = 176;
    static constexpr int maxFieldWidth = 260;

    explicit HotkeyRecorderField(QWidget* parent = nullptr);
    ~HotkeyRecorderField() override;

    // The stored text the key event makes: modifier words "ctrl", "opt", "shift", "cmd" in that
    // order and one key ("space", "tab", "return", a letter or a digit); none without a modifier
    // or for any other key.
    static std::optional<std::string> shortcutText(const QKeyEvent& event);

    std::function<void(const std::string& text)> onCommit;
    std::function<void(bool recording)> onRecordingChanged;

    void setDisplay(const std::string& text);
    const std::string& committedDisplay() const { return committedDisplay_; }
    // What the box shows now.
    std::string shownText() const;
    // The shown text as painted, cut in the middle only when even the widest field is too narrow.
    QString paintedText() const;
    bool isRecording() const { return recording_; }

    QSize sizeHint() const override { return size(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont fieldFont();
    void startRecording();
    void stopRecording();
    void handleKey(const QKeyEvent& event);

    std::string committedDisplay_;
    bool recording_ = false;
};

}  // namespace glim::app
