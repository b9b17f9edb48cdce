#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"

#include <functional>
#include <string>

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace glim::app {

class TextLabel;

// One standing instruction: a title, "Reset to Default" and the plain text the agent receives.
// Editing begins when the text gets focus and is committed, whole, when it loses it.
class StandingInstructionField : public QWidget {
    Q_OBJECT

public:
    StandingInstructionField(RequestKind kind, const std::string& title);

    std::function<void()> onBeginEditing;
    std::function<void(const std::string& text)> onCommit;
    std::function<void()> onReset;

    RequestKind kind() const { return kind_; }
    void setTitle(const std::string& title);
    // A default is shown in the secondary colour until editing begins.
    void show(const std::string& text, bool isDefault);

    std::string title() const;
    std::string text() const;
    bool showsDefault() const { return showsDefault_; }
    QPlainTextEdit& textView() const { return *text_; }
    QPushButton& resetButton() const { return *reset_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColour();

    RequestKind kind_;
    TextLabel* header_;
    QPushButton* reset_;
    QPlainTextEdit* text_;
    QWidget* box_ = nullptr;
    bool showsDefault_ = false;
};

}  // namespace glim::app
