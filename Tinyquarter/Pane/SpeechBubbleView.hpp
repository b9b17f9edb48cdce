#pragma once

#include <functional>

#include <QString>
#include <QWidget>

namespace glim::app {

class TeamProseView;

// What the agent last said, in a paper bubble whose tail points left at the portrait. Always
// drawn light.
class SpeechBubbleView : public QWidget {
public:
    SpeechBubbleView(QString text, bool expanded, std::function<void()> onToggle, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    TeamProseView& prose() const { return *prose_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text_;
    TeamProseView* prose_;
};

}  // namespace glim::app
